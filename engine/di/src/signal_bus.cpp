#include "engine/signal_bus.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/console.hpp"

namespace engine::detail {

std::size_t NextSignalTypeIndex() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void SkipRemoved(void*, const void*) {}

Channel::~Channel() {
    // Free the boxes only after the arrays are gone: a box's destructor may run arbitrary code.
    std::vector<Call> goneCalls;
    std::vector<Slot> gone;
    goneCalls.swap(calls);
    gone.swap(slots);
    for (std::size_t i = 0; i < gone.size(); ++i)
        if (gone[i].release) gone[i].release(goneCalls[i].context);
}

std::uint64_t Channel::Add(Invoke invoke, void* context, Release release, const void* method) {
    const std::uint64_t id = nextId++;
    if (method) members[MemberKey{context, method}].Add(id);
    calls.push_back(Call{invoke, context});
    slots.push_back(Slot{release, method, id, true});
    ++alive;
    return id;
}

// Ids only grow and compaction keeps the order, so the slots are sorted by id.
std::size_t Channel::IndexOf(std::uint64_t id) const {
    // Until something is compacted away the ids in the array run without gaps (a removal
    // only marks its slot), so the place an id would have then is nearly always where it is:
    // a teardown removing the subscribers in the order they came finds each one at once.
    if (!slots.empty() && id >= slots.front().id) {
        const std::uint64_t guess = id - slots.front().id;
        if (guess < slots.size() && slots[guess].id == id) return static_cast<std::size_t>(guess);
    }
    const auto it = std::lower_bound(slots.begin(), slots.end(), id,
                                     [](const Slot& slot, std::uint64_t value) { return slot.id < value; });
    return it != slots.end() && it->id == id ? static_cast<std::size_t>(it - slots.begin()) : slots.size();
}

bool Channel::Remove(std::uint64_t id) {
    const std::size_t index = IndexOf(id);
    if (index == slots.size() || !slots[index].alive) return false;
    if (const void* method = slots[index].method) {
        // A member subscription removed by its token: forget it in the member index too.
        auto found = members.find(MemberKey{calls[index].context, method});
        if (found != members.end()) {
            found->second.Erase(id);
            if (found->second.Empty()) members.erase(found);
        }
    }
    Kill(index);
    return true;
}

bool Channel::RemoveMember(const void* instance, const void* method) {
    auto found = members.find(MemberKey{instance, method});
    if (found == members.end()) return false;
    const std::uint64_t id = found->second.first;  // the oldest, as a front-to-back search finds
    found->second.Erase(id);
    if (found->second.Empty()) members.erase(found);
    Kill(IndexOf(id));
    return true;
}

void Channel::Kill(std::size_t index) {
    // Mark only: a firing may be walking the array (maybe inside this very handler), and
    // erasing one by one would make removing N subscribers O(N^2). The context stays for the
    // release at compaction.
    --alive;
    Slot& slot = slots[index];
    slot.alive = false;
    calls[index].invoke = &SkipRemoved;
    ++dead;
    if (depth > 0) return;  // boxes are freed when the firing has compacted the array
    // Outside a firing a callable's box goes at once, as its owner expects.
    const Release release = std::exchange(slot.release, nullptr);
    void* const box = calls[index].context;
    if (dead > alive) Compact();
    if (release) release(box);
}

void Channel::Compact() {
    struct Gone {
        Release release;
        void* box;
    };
    std::vector<Gone> gone;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].alive) {
            calls[kept] = calls[i];
            slots[kept] = slots[i];
            ++kept;
        } else if (slots[i].release) {
            gone.push_back(Gone{slots[i].release, calls[i].context});
        }
    }
    calls.resize(kept);
    slots.resize(kept);
    dead = 0;
    // Last: a box's destructor may run arbitrary code, the arrays are consistent by now.
    for (const Gone& g : gone) g.release(g.box);
}

void ReportUndeclared(std::string_view name) {
    Console::Error("SignalBus: fired undeclared signal " + std::string(name) + "; declare it first");
}

void ReportNoSubscribers(std::string_view name) {
    Console::Warning("SignalBus: fired signal " + std::string(name) + " with no subscribers");
}

}  // namespace engine::detail
