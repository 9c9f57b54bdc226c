// The replaced C allocation functions. Counting at malloc rather than at operator new also sees
// what C code and Bullet (whose aligned allocator sits on malloc) take from the heap, so a
// frame that only allocates inside the physics library still shows. They live in this one
// translation unit so that each benchmark executable linking wf_bench_support carries exactly
// one replacement; glibc documents replacing malloc, free, calloc, realloc and the aligned
// variants this way, and its own versions stay reachable under their __libc_ names. Where the
// executables use mimalloc (engine/alloc), the counted calls go on to it instead, so the
// benchmarks time the allocator the game runs on.
#include "bench/alloc_counter.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if WF_WITH_MIMALLOC
#include <mimalloc.h>
#endif

namespace {
#if WF_WITH_MIMALLOC
void* NextMalloc(std::size_t size) noexcept { return mi_malloc(size); }
void NextFree(void* p) noexcept { mi_free(p); }
void* NextCalloc(std::size_t count, std::size_t size) noexcept { return mi_calloc(count, size); }
void* NextRealloc(void* p, std::size_t size) noexcept { return mi_realloc(p, size); }
void* NextMemalign(std::size_t alignment, std::size_t size) noexcept { return mi_malloc_aligned(size, alignment); }
#else
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
void* NextMalloc(std::size_t size) noexcept { return __libc_malloc(size); }
void NextFree(void* p) noexcept { __libc_free(p); }
void* NextCalloc(std::size_t count, std::size_t size) noexcept { return __libc_calloc(count, size); }
void* NextRealloc(void* p, std::size_t size) noexcept { return __libc_realloc(p, size); }
void* NextMemalign(std::size_t alignment, std::size_t size) noexcept { return __libc_memalign(alignment, size); }
#endif
}  // namespace

namespace {
std::atomic<std::size_t> g_bytes{0};
std::atomic<std::size_t> g_allocations{0};

void Count(std::size_t size) noexcept {
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace wf::bench {
std::size_t HeapBytes() noexcept {
    return g_bytes.load(std::memory_order_relaxed);
}
std::size_t HeapAllocations() noexcept {
    return g_allocations.load(std::memory_order_relaxed);
}
}  // namespace wf::bench

extern "C" {
void* malloc(std::size_t size) noexcept {
    Count(size);
    return NextMalloc(size);
}
void free(void* p) noexcept {
    NextFree(p);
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
