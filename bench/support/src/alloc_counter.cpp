// The replaced C allocation functions. Counting at malloc rather than at operator new also sees
// what C code and Bullet (whose aligned allocator sits on malloc) take from the heap, so a
// frame that only allocates inside the physics library still shows. They live in this one
// translation unit so that each benchmark executable linking wf_bench_support carries exactly
// one replacement; glibc documents replacing malloc, free, calloc, realloc and the aligned
// variants this way, and its own versions stay reachable under their __libc_ names. Where the
// executables use mimalloc (engine/alloc), the counted calls go on to it instead, so the
// benchmarks time the allocator the game runs on.
//
// The global operator new and delete are replaced here too. libstdc++'s own versions call
// malloc, so they were counted anyway; mimalloc's shared library brings its own operator new,
// which goes straight to its heap and never passes through malloc. Without these every C++
// allocation would go uncounted wherever mimalloc is the process allocator.
#include "bench/alloc_counter.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/object_memory.hpp"

#if WF_WITH_MIMALLOC
#include <mimalloc.h>
#endif

namespace {
// Per thread: a benchmark measures what its own thread asks of the heap (a mixer or loader
// thread working alongside does not blur the figure), and a plain increment keeps the count
// itself from weighing on what is timed, where a locked add on every malloc and free did.
thread_local std::size_t t_bytes = 0;
thread_local std::size_t t_allocations = 0;
thread_local std::size_t t_frees = 0;

void Count(std::size_t size) noexcept {
    t_bytes += size;
    ++t_allocations;
}

#if WF_WITH_MIMALLOC
void* NextMalloc(std::size_t size) noexcept {
    return mi_malloc(size);
}
void NextFree(void* p) noexcept {
    mi_free(p);
}
void* NextCalloc(std::size_t count, std::size_t size) noexcept {
    return mi_calloc(count, size);
}
void* NextRealloc(void* p, std::size_t size) noexcept {
    return mi_realloc(p, size);
}
void* NextMemalign(std::size_t alignment, std::size_t size) noexcept {
    return mi_malloc_aligned(size, alignment);
}
#else
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
void* NextMalloc(std::size_t size) noexcept {
    return __libc_malloc(size);
}
void NextFree(void* p) noexcept {
    __libc_free(p);
}
void* NextCalloc(std::size_t count, std::size_t size) noexcept {
    return __libc_calloc(count, size);
}
void* NextRealloc(void* p, std::size_t size) noexcept {
    return __libc_realloc(p, size);
}
void* NextMemalign(std::size_t alignment, std::size_t size) noexcept {
    return __libc_memalign(alignment, size);
}
#endif

void CountedFree(void* p) noexcept {
    if (p) ++t_frees;
    NextFree(p);
}

// The engine's object memory takes its blocks from a mimalloc heap of its own, past malloc and
// operator new: it reports them here instead.
void CountFree() noexcept {
    ++t_frees;
}
[[maybe_unused]] const bool kWatchingObjectMemory = (engine::ObjectMemory::Watch(&Count, &CountFree), true);
}  // namespace

namespace wf::bench {
std::size_t HeapBytes() noexcept {
    return t_bytes;
}
std::size_t HeapAllocations() noexcept {
    return t_allocations;
}
std::size_t HeapFrees() noexcept {
    return t_frees;
}
void MeasuredCall(void (*body)(void*), void* context) {
    body(context);
}
}  // namespace wf::bench

extern "C" {
void* malloc(std::size_t size) noexcept {
    Count(size);
    return NextMalloc(size);
}
void free(void* p) noexcept {
    CountedFree(p);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    Count(count * size);
    return NextCalloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    Count(size);
    return NextRealloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Count(size);
    return NextMemalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count(size);
    return NextMemalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count(size);
    void* p = NextMemalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {
// operator new's contract: count, allocate, and while that fails call the new-handler, or
// throw when there is none.
template <class Allocate>
void* CountedNewWith(std::size_t size, Allocate allocate) {
    for (;;) {
        Count(size);
        if (void* p = allocate(size ? size : 1)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
void* CountedNew(std::size_t size) {
    return CountedNewWith(size, [](std::size_t n) { return NextMalloc(n); });
}
void* CountedNewAligned(std::size_t size, std::align_val_t alignment) {
    return CountedNewWith(
        size, [alignment](std::size_t n) { return NextMemalign(static_cast<std::size_t>(alignment), n); });
}
template <class Fn>
void* NoThrow(Fn&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedNew(size);
}
void* operator new[](std::size_t size) {
    return CountedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NoThrow([&] { return CountedNew(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NoThrow([&] { return CountedNew(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return CountedNewAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return CountedNewAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NoThrow([&] { return CountedNewAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NoThrow([&] { return CountedNewAligned(size, alignment); });
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
