#pragma once
// Memory for what a level is made of and keeps for its life: scene objects, components, their
// routines' frames and the physics bodies behind their colliders.
//
// A level's load makes these in among thousands of short-lived blocks of the same sizes (parsed
// documents, names, lists being built) and frees those again, so a general heap hands each new
// object the holes the temporaries before it left: the objects of one kind end up scattered, and
// every walk over a level larger than the cache then waits on memory at each of them. From a
// heap of their own, each kind's blocks lie in creation order, the order the update lists, the
// physics walks and a teardown visit them in, which the processor's prefetcher follows.
#include <cstddef>

namespace engine::ObjectMemory {

/// A block of `size` bytes, aligned to `align` (0: the default new alignment). Throws
/// std::bad_alloc when memory runs out.
void* Allocate(std::size_t size, std::size_t align = 0);
/// Gives back a block from Allocate with the same `align`; null is ignored.
void Free(void* p, std::size_t align = 0) noexcept;
/// Whether blocks come from a heap of their own (else from the global heap, as plain new).
bool Separate();

/// Calls `taken(size)` for each block the separate heap hands out and `given()` for each it
/// takes back (null: no one). Blocks of the global heap pass through operator new and delete,
/// where a heap counter already sees them. For the benchmarks' heap counts; set it before the
/// work to be counted starts.
void Watch(void (*taken)(std::size_t), void (*given)());

/// A standard allocator over the object memory, for the lists a long-lived object keeps and a
/// frame walks (a component's routines, say).
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), Align())); }
    void deallocate(T* p, std::size_t) noexcept { Free(p, Align()); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }

  private:
    static constexpr std::size_t Align() {
        return alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? alignof(T) : 0;
    }
};

}  // namespace engine::ObjectMemory
