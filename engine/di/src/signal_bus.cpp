#include "engine/signal_bus.hpp"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/console.hpp"

namespace engine::detail {

std::size_t NextSignalTypeIndex() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Channel::~Channel() {
    // Free the boxes only after the array is gone: a box's destructor may run arbitrary code.
    std::vector<Slot> gone;
    gone.swap(slots);
    for (auto& slot : gone)
        if (slot.release) slot.release(slot.context);
}

std::uint64_t Channel::Add(Invoke invoke, void* context, Release release, const void* method) {
    const std::uint64_t id = nextId++;
    slots.push_back(Slot{invoke, context, release, method, id, true});
    ++alive;
    return id;
}

bool Channel::Remove(std::uint64_t id) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].alive && slots[i].id == id) {
            Kill(i);
            return true;
        }
    }
    return false;
}

bool Channel::RemoveMember(const void* instance, const void* method) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        if (slot.alive && slot.method == method && slot.context == instance) {
            Kill(i);
            return true;
        }
    }
    return false;
}

void Channel::Kill(std::size_t index) {
    --alive;
    if (depth > 0) {
        // A firing is walking the array (maybe inside this very handler): mark only.
        slots[index].alive = false;
        ++dead;
        return;
    }
    const Slot gone = slots[index];
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(index));
    if (gone.release) gone.release(gone.context);
}

void Channel::Compact() {
    std::vector<Slot> gone;
    gone.reserve(dead);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].alive) {
            slots[kept++] = slots[i];
        } else {
            gone.push_back(slots[i]);
        }
    }
    slots.resize(kept);
    dead = 0;
    for (auto& slot : gone)
        if (slot.release) slot.release(slot.context);
}

void ReportUndeclared(std::string_view name) {
    Console::Error("SignalBus: fired undeclared signal " + std::string(name) + "; declare it first");
}

void ReportNoSubscribers(std::string_view name) {
    Console::Warning("SignalBus: fired signal " + std::string(name) + " with no subscribers");
}

}  // namespace engine::detail
