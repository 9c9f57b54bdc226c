#pragma once
// An ordered list of callbacks that may be changed while it is being walked: a walk visits
// the items that were present when it started, skips those removed meanwhile, and leaves
// out those added meanwhile. Removal during a walk only marks the item; the list is
// compacted when the outermost walk ends, so a callback is never destroyed while it runs.
// Items are boxed so that adding during a walk never moves a running callback.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace engine::detail {

template <class Item>
class ReentrantList {
  public:
    /// Appends an item; returns its id (never 0).
    std::uint64_t Add(Item item) {
        const std::uint64_t id = nextId_++;
        nodes_.push_back(std::make_unique<Node>(Node{std::move(item), id, true}));
        ++alive_;
        return id;
    }

    /// Removes the item with the given id; false when it is not (or no longer) present.
    bool Remove(std::uint64_t id) {
        return RemoveFirst([id](const Item&, std::uint64_t itemId) { return itemId == id; });
    }

    /// Removes the first live item for which pred(item, id) holds; false when there is none.
    template <class Pred>
    bool RemoveFirst(Pred&& pred) {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            Node& node = *nodes_[i];
            if (!node.alive || !pred(node.item, node.id)) continue;
            Kill(i);
            return true;
        }
        return false;
    }

    /// Removes every item (marks them when a walk is under way).
    void Clear() {
        if (depth_ == 0) {
            // Destroy outside the list: an item's destructor may come back here.
            std::vector<std::unique_ptr<Node>> gone;
            gone.swap(nodes_);
            dead_ = 0;
        } else {
            for (auto& node : nodes_) {
                if (node->alive) {
                    node->alive = false;
                    ++dead_;
                }
            }
        }
        alive_ = 0;
    }

    /// Calls visit(item) for every item live now, in insertion order; see the file comment.
    template <class Visit>
    void ForEach(Visit&& visit) {
        const std::size_t count = nodes_.size();
        WalkGuard guard{*this};
        for (std::size_t i = 0; i < count; ++i) {
            Node& node = *nodes_[i];
            if (node.alive) visit(node.item);
        }
    }

    /// Like ForEach, but calls visit(item, id, alive): `alive` turns false as soon as the
    /// item is removed, so a visitor that calls out several times can stop early.
    template <class Visit>
    void ForEachNode(Visit&& visit) {
        const std::size_t count = nodes_.size();
        WalkGuard guard{*this};
        for (std::size_t i = 0; i < count; ++i) {
            Node& node = *nodes_[i];
            if (node.alive) visit(node.item, node.id, static_cast<const bool&>(node.alive));
        }
    }

    /// Number of live items.
    std::size_t Size() const { return alive_; }
    /// True while a walk is under way.
    bool Walking() const { return depth_ > 0; }

  private:
    struct Node {
        Item item;
        std::uint64_t id;
        bool alive;
    };

    struct WalkGuard {
        ReentrantList& list;
        explicit WalkGuard(ReentrantList& l) : list(l) { ++list.depth_; }
        ~WalkGuard() {
            if (--list.depth_ == 0 && list.dead_ > 0) list.Compact();
        }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
    };

    void Kill(std::size_t index) {
        --alive_;
        if (depth_ == 0) {
            std::unique_ptr<Node> gone = std::move(nodes_[index]);
            nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            nodes_[index]->alive = false;
            ++dead_;
        }
    }

    void Compact() {
        // Move the dead nodes out first: destroying an item may run arbitrary code (a
        // captured owner's destructor) that touches this list again.
        std::vector<std::unique_ptr<Node>> dead;
        dead.reserve(dead_);
        auto keep =
            std::stable_partition(nodes_.begin(), nodes_.end(), [](const auto& n) { return n->alive; });
        std::move(keep, nodes_.end(), std::back_inserter(dead));
        nodes_.erase(keep, nodes_.end());
        dead_ = 0;
    }

    std::vector<std::unique_ptr<Node>> nodes_;
    std::size_t alive_ = 0;
    std::size_t dead_ = 0;
    int depth_ = 0;
    std::uint64_t nextId_ = 1;
};

}  // namespace engine::detail
