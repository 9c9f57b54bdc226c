#pragma once
// Handles that never dangle. Every scene object and component owns a slot in one table; a
// handle is the slot index plus the generation the slot had when the handle was made. Freeing
// the slot bumps its generation, so every old handle then reads as null. Code keeps handles
// and re-validates them on each use; raw pointers live only inside one function.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/object_memory.hpp"

namespace engine {

class Handleable;

class HandleTable {
public:
    struct Slot {
        Handleable* ptr = nullptr;
        std::uint32_t generation = 1;
    };
    /// Claims a slot for an entity; returns its index and current generation.
    static void Claim(Handleable* entity, std::uint32_t& index, std::uint32_t& generation);
    /// Frees a slot: every handle to it reads as null from now on.
    static void Release(std::uint32_t index);
    /// The entity in a slot if the generation still matches, else null.
    static Handleable* Resolve(std::uint32_t index, std::uint32_t generation) {
        if (index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[index];
        return slot.generation == generation ? slot.ptr : nullptr;
    }
    /// Live entities (for leak checks in tests).
    static std::size_t LiveCount();

private:
    static inline std::vector<Slot> slots_;
    static inline std::vector<std::uint32_t> free_;
};

/// Base of everything a handle can point at (scene objects and components).
class Handleable {
public:
    Handleable() { HandleTable::Claim(this, slot_, generation_); }
    Handleable(const Handleable&) = delete;
    Handleable& operator=(const Handleable&) = delete;
    virtual ~Handleable() { HandleTable::Release(slot_); }

    std::uint32_t HandleSlot() const { return slot_; }
    std::uint32_t HandleGeneration() const { return generation_; }

    // Objects and components live in the engine's object memory (engine/object_memory.hpp).
    static void* operator new(std::size_t size) { return ObjectMemory::Allocate(size); }
    static void* operator new(std::size_t size, std::align_val_t align) {
        return ObjectMemory::Allocate(size, static_cast<std::size_t>(align));
    }
    static void operator delete(void* p) noexcept { ObjectMemory::Free(p); }
    static void operator delete(void* p, std::align_val_t align) noexcept {
        ObjectMemory::Free(p, static_cast<std::size_t>(align));
    }

private:
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

/// A reference to an object or component that reads as null once its target is destroyed.
/// T may be a concrete type or an interface the target implements.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Reset(other.Get());
    }

    /// The target, or null once it has been destroyed.
    T* Get() const {
        Handleable* h = HandleTable::Resolve(slot_, generation_);
        if (!h) return nullptr;
        if constexpr (std::is_base_of_v<Handleable, T>) {
            return static_cast<T*>(h);
        } else {
            return dynamic_cast<T*>(h);
        }
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    void Reset(T* target = nullptr) {
        if (!target) {
            slot_ = 0;
            generation_ = 0;
            return;
        }
        const Handleable* h;
        if constexpr (std::is_base_of_v<Handleable, T>) {
            h = target;
        } else {
            h = dynamic_cast<const Handleable*>(target);
        }
        slot_ = h ? h->HandleSlot() : 0;
        generation_ = h ? h->HandleGeneration() : 0;
    }

private:
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;  // 0 never matches a live slot
};

}  // namespace engine
