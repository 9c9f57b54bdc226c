// The replaced global allocation functions. They live in this one translation unit so that each
// benchmark executable linking wf_bench_support carries exactly one replacement.
#include "bench/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

// Each replacement pairs malloc with free on purpose; GCC cannot see that once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> g_bytes{0};
std::atomic<std::size_t> g_allocations{0};

void* Allocate(std::size_t size) {
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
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

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
