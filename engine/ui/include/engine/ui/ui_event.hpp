#pragma once
// A list of listeners for one kind of UI event (button clicks, view show/hide, messages...).
// Listeners may add or remove listeners, or invoke the event again, from inside a call:
// removed listeners stop at once, added ones first run on the next invoke. A listener that
// captures a component must be removed before that component goes (usually in OnDisable).
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine::ui {

template <class... Args>
class UiEvent {
  public:
    using Id = std::uint32_t;

    /// Adds a listener; the id removes it again.
    Id AddListener(std::function<void(Args...)> fn) {
        auto slot = std::make_unique<Slot>();
        slot->id = next_++;
        slot->fn = std::move(fn);
        const Id id = slot->id;
        slots_.push_back(std::move(slot));
        return id;
    }
    /// Removes a listener; false when the id is unknown or already removed.
    bool RemoveListener(Id id) {
        for (auto& s : slots_)
            if (s->alive && s->id == id) {
                s->alive = false;
                ++dead_;
                Compact();
                return true;
            }
        return false;
    }
    /// Removes every listener.
    void RemoveAllListeners() {
        for (auto& s : slots_)
            if (s->alive) {
                s->alive = false;
                ++dead_;
            }
        Compact();
    }
    /// Number of listeners still registered.
    std::size_t ListenerCount() const { return slots_.size() - dead_; }
    /// Calls every listener registered before this call, in the order they were added.
    void Invoke(Args... args) {
        ++depth_;
        const std::size_t n = slots_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Slot* s = slots_[i].get();  // slots are heap-held: stable while the list grows
            if (s->alive && s->fn) s->fn(args...);
        }
        --depth_;
        Compact();
    }

  private:
    struct Slot {
        Id id = 0;
        std::function<void(Args...)> fn;
        bool alive = true;
    };
    void Compact() {
        if (depth_ > 0 || dead_ == 0) return;
        std::erase_if(slots_, [](const std::unique_ptr<Slot>& s) { return !s->alive; });
        dead_ = 0;
    }
    std::vector<std::unique_ptr<Slot>> slots_;
    Id next_ = 1;
    int depth_ = 0;
    std::size_t dead_ = 0;
};

}  // namespace engine::ui
