#include "engine/object_memory.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// The shipped executables and the benchmarks run on mimalloc (engine/alloc), which can make a
// heap of its own. The engine does not link it (the tests and the sanitizer builds keep their
// allocator), so it looks the functions up in the running process. Without them every block
// comes from the global heap. With them every block comes from mimalloc, so one free serves
// them all: from the separate heap on the thread that asked first (a mimalloc heap belongs to
// one thread; the engine runs its levels on one), from mimalloc's heap of the calling thread on
// any other.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define WF_SEPARATE_HEAP 1
#endif

namespace engine::ObjectMemory {
namespace {
std::atomic<void (*)(std::size_t)> g_taken{nullptr};
std::atomic<void (*)()> g_given{nullptr};
#if WF_SEPARATE_HEAP
std::atomic<void (*)(void*)> g_free{nullptr};  // mimalloc's free, once the separate heap exists

struct Heap {
    Heap() {
        auto heapNew = Find<void* (*)()>("mi_heap_new");
        heapMalloc = Find<void* (*)(void*, std::size_t)>("mi_heap_malloc");
        heapMallocAligned = Find<void* (*)(void*, std::size_t, std::size_t)>("mi_heap_malloc_aligned");
        threadMalloc = Find<void* (*)(std::size_t)>("mi_malloc");
        threadMallocAligned = Find<void* (*)(std::size_t, std::size_t)>("mi_malloc_aligned");
        auto release = Find<void (*)(void*)>("mi_free");
        if (heapNew && heapMalloc && heapMallocAligned && threadMalloc && threadMallocAligned && release) {
            UseLargePages();
            heap = heapNew();
        }
        if (heap) g_free.store(release, std::memory_order_release);
        owner = std::this_thread::get_id();
    }
    // A level of thousands of ghosts spans more memory than the processor's address cache maps
    // in 4 KiB pages, so every frame's walk over it also waits on page-table walks. In 2 MiB
    // pages (where the kernel grants them on request) the 10,000 seeing-ghosts frame measured
    // about a tenth faster, and a shipped level's run peaked at the same 14 MB. The option is
    // mimalloc's, for all the memory it takes from the system from then on, not only this
    // heap's; an explicit MIMALLOC_LARGE_OS_PAGES in the environment wins. mimalloc reads it
    // when it next asks the system for memory, so setting it here, before the first object, is
    // in time for every level.
    static void UseLargePages() {
        if (std::getenv("MIMALLOC_LARGE_OS_PAGES")) return;
        constexpr int kLargeOsPages = 6;  // mi_option_large_os_pages in mimalloc 2's mi_option_t
        if (auto enable = Find<void (*)(int, bool)>("mi_option_set_enabled")) enable(kLargeOsPages, true);
    }
    template <class Fn>
    static Fn Find(const char* name) {
        return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    }

    void* heap = nullptr;  // never deleted: blocks freed by static destructors at exit go back to it
    void* (*heapMalloc)(void*, std::size_t) = nullptr;
    void* (*heapMallocAligned)(void*, std::size_t, std::size_t) = nullptr;
    void* (*threadMalloc)(std::size_t) = nullptr;
    void* (*threadMallocAligned)(std::size_t, std::size_t) = nullptr;
    std::thread::id owner;
};

const Heap& TheHeap() {
    static const Heap* heap = new Heap();
    return *heap;
}
#endif
}  // namespace

void* Allocate(std::size_t size, std::size_t align) {
#if WF_SEPARATE_HEAP
    if (const Heap& h = TheHeap(); h.heap) {
        void* p;
        if (std::this_thread::get_id() == h.owner)
            p = align ? h.heapMallocAligned(h.heap, size, align) : h.heapMalloc(h.heap, size);
        else
            p = align ? h.threadMallocAligned(size, align) : h.threadMalloc(size);
        if (!p) throw std::bad_alloc();
        if (auto taken = g_taken.load(std::memory_order_relaxed)) taken(size);
        return p;
    }
#endif
    return align ? ::operator new(size, std::align_val_t(align)) : ::operator new(size);
}

void Free(void* p, std::size_t align) noexcept {
    if (!p) return;
#if WF_SEPARATE_HEAP
    // The block came from Allocate, which made the heap first if there is one: its free is read
    // here without passing the first-use guard (a teardown gives back tens of thousands).
    if (void (*release)(void*) = g_free.load(std::memory_order_acquire)) {
        if (auto given = g_given.load(std::memory_order_relaxed)) given();
        return release(p);  // any heap's block, from any thread
    }
#endif
    if (align)
        ::operator delete(p, std::align_val_t(align));
    else
        ::operator delete(p);
}

void Watch(void (*taken)(std::size_t), void (*given)()) {
    g_taken.store(taken, std::memory_order_relaxed);
    g_given.store(given, std::memory_order_relaxed);
}

bool Separate() {
#if WF_SEPARATE_HEAP
    return TheHeap().heap != nullptr;
#else
    return false;
#endif
}

}  // namespace engine::ObjectMemory
