// The replaced C allocation functions. Counting at malloc rather than at operator new also sees
// what C code and Bullet (whose aligned allocator sits on malloc) take from the heap, so a
// frame that only allocates inside the physics library still shows. They live in this one
// translation unit so that each benchmark executable linking wf_bench_support carries exactly
// one replacement; glibc documents replacing malloc, free, calloc, realloc and the aligned
// variants this way, and its own versions stay reachable under their __libc_ names.
#include "bench/alloc_counter.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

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
    return __libc_malloc(size);
}
void free(void* p) noexcept {
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    Count(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    Count(size);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Count(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count(size);
    void* p = __libc_memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}
