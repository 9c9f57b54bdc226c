// Where scene objects and components live.
//
// A level's load allocates its objects and components in among thousands of short-lived blocks
// of the same sizes (parsed documents, names, lists being built) and frees those again, so a
// general heap hands the next ghost's components the holes the last one's temporaries left:
// consecutive ghosts end up scattered, and every walk over a level far larger than the cache
// waits on memory at each component. Taking objects and components from a heap of their own
// keeps each kind's blocks in creation order, the order the update lists, the physics walks and
// a teardown visit them in.
//
// The shipped executables run on mimalloc (engine/alloc), which can make such a heap; the
// engine does not link it itself (tests and sanitizer builds keep their allocator), so it looks
// the functions up in the running process. Without them, every object comes from the global
// heap. With them, every object comes from mimalloc, so one free serves them all: from the
// object heap on the thread that made the first object (a mimalloc heap belongs to one thread),
// from mimalloc's own heap of the calling thread on any other.
#include <cstddef>
#include <new>
#include <thread>

#include "engine/handle.hpp"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define WF_OBJECT_HEAP 1
#endif

namespace engine {
namespace {
#if WF_OBJECT_HEAP
struct ObjectHeap {
    using HeapNew = void* (*)();
    using HeapMalloc = void* (*)(void*, std::size_t);
    using HeapMallocAligned = void* (*)(void*, std::size_t, std::size_t);
    using Malloc = void* (*)(std::size_t);
    using MallocAligned = void* (*)(std::size_t, std::size_t);
    using Free = void (*)(void*);

    ObjectHeap() {
        auto heapNew = reinterpret_cast<HeapNew>(dlsym(RTLD_DEFAULT, "mi_heap_new"));
        malloc_ = reinterpret_cast<HeapMalloc>(dlsym(RTLD_DEFAULT, "mi_heap_malloc"));
        mallocAligned_ = reinterpret_cast<HeapMallocAligned>(dlsym(RTLD_DEFAULT, "mi_heap_malloc_aligned"));
        threadMalloc_ = reinterpret_cast<Malloc>(dlsym(RTLD_DEFAULT, "mi_malloc"));
        threadMallocAligned_ = reinterpret_cast<MallocAligned>(dlsym(RTLD_DEFAULT, "mi_malloc_aligned"));
        free_ = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "mi_free"));
        if (heapNew && malloc_ && mallocAligned_ && threadMalloc_ && threadMallocAligned_ && free_)
            heap_ = heapNew();
        owner_ = std::this_thread::get_id();
    }
    // The heap is never deleted: objects freed by static destructors at exit still return to it.

    void* Allocate(std::size_t size, std::size_t align) const {
        void* p;
        if (std::this_thread::get_id() == owner_)
            p = align ? mallocAligned_(heap_, size, align) : malloc_(heap_, size);
        else
            p = align ? threadMallocAligned_(size, align) : threadMalloc_(size);
        if (!p) throw std::bad_alloc();
        return p;
    }

    void* heap_ = nullptr;
    HeapMalloc malloc_ = nullptr;
    HeapMallocAligned mallocAligned_ = nullptr;
    Malloc threadMalloc_ = nullptr;
    MallocAligned threadMallocAligned_ = nullptr;
    Free free_ = nullptr;
    std::thread::id owner_;
};

ObjectHeap& Heap() {
    static ObjectHeap* heap = new ObjectHeap();
    return *heap;
}
#endif
}  // namespace

void* Handleable::operator new(std::size_t size) {
#if WF_OBJECT_HEAP
    if (const ObjectHeap& h = Heap(); h.heap_) return h.Allocate(size, 0);
#endif
    return ::operator new(size);
}

void* Handleable::operator new(std::size_t size, std::align_val_t align) {
#if WF_OBJECT_HEAP
    if (const ObjectHeap& h = Heap(); h.heap_) return h.Allocate(size, static_cast<std::size_t>(align));
#endif
    return ::operator new(size, align);
}

// mimalloc frees a block of any of its heaps from any thread.
void Handleable::operator delete(void* p, std::size_t size) noexcept {
#if WF_OBJECT_HEAP
    if (ObjectHeap& h = Heap(); h.heap_) return h.free_(p);
#endif
    ::operator delete(p, size);
}

void Handleable::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
#if WF_OBJECT_HEAP
    if (ObjectHeap& h = Heap(); h.heap_) return h.free_(p);
#endif
    ::operator delete(p, size, align);
}

}  // namespace engine
