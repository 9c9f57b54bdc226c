// Heap counting for benchmarks. Linking wf_bench_support replaces the C allocator (malloc,
// calloc, realloc and the aligned forms) of the executable with versions that count every
// allocation of the process (operator new and delete are replaced too, since an allocator
// library may route them past malloc): C++, C code and Bullet's allocator, so a
// benchmark can report heap bytes and calls per frame.
#pragma once

#include <cstddef>
#include <type_traits>

namespace wf::bench {

// The counts are the calling thread's: what a benchmark's own thread asks of the heap.

/// Bytes this thread requested from the heap since it started.
std::size_t HeapBytes() noexcept;
/// Heap allocations (malloc-family calls and operator new) this thread made since it started.
std::size_t HeapAllocations() noexcept;
/// Blocks this thread gave back to the heap (free and operator delete of a non-null pointer).
std::size_t HeapFrees() noexcept;

/// Heap traffic since construction or the last Reset(), for one window of work.
class HeapMeter {
  public:
    HeapMeter() noexcept { Reset(); }
    /// Starts a new window from the current counts.
    void Reset() noexcept {
        bytes_ = HeapBytes();
        allocations_ = HeapAllocations();
    }
    /// Bytes allocated in the window.
    std::size_t Bytes() const noexcept { return HeapBytes() - bytes_; }
    /// Allocations made in the window.
    std::size_t Allocations() const noexcept { return HeapAllocations() - allocations_; }
    /// Bytes in the window divided by `count` (frames, calls...); 0 when count is 0.
    double BytesPer(double count) const noexcept { return Per(Bytes(), count); }
    /// Allocations in the window divided by `count`; 0 when count is 0.
    double AllocationsPer(double count) const noexcept { return Per(Allocations(), count); }

  private:
    static double Per(std::size_t amount, double count) noexcept {
        return count > 0 ? static_cast<double>(amount) / count : 0.0;
    }
    std::size_t bytes_ = 0;
    std::size_t allocations_ = 0;
};

/// Runs `body(context)`. Never inlined, so that a profiler can count what the measured calls
/// alone cost by collecting inside this one function (bench/instructions runs callgrind with
/// `--toggle-collect` on it): set-up, warm-up and the benchmark library stay out of the count.
[[gnu::noinline]] void MeasuredCall(void (*body)(void*), void* context);

/// Heap bytes summed over measured calls only, so work between the calls (the benchmark
/// library's own bookkeeping, set-up of the next call) stays out of the figure.
class HeapTally {
  public:
    /// Runs `fn` once (through MeasuredCall) and adds the heap bytes it allocated.
    template <class Fn>
    void Measure(Fn&& fn) {
        const std::size_t before = HeapBytes();
        const std::size_t allocationsBefore = HeapAllocations();
        const std::size_t freesBefore = HeapFrees();
        MeasuredCall([](void* f) { (*static_cast<std::remove_reference_t<Fn>*>(f))(); },
                     const_cast<void*>(static_cast<const void*>(&fn)));
        bytes_ += HeapBytes() - before;
        allocations_ += HeapAllocations() - allocationsBefore;
        frees_ += HeapFrees() - freesBefore;
        ++calls_;
    }
    /// Number of measured calls so far.
    std::size_t Calls() const noexcept { return calls_; }
    /// Average heap bytes per measured call; 0 before the first call.
    double BytesPerCall() const noexcept {
        return calls_ ? static_cast<double>(bytes_) / static_cast<double>(calls_) : 0.0;
    }
    /// Average heap allocations per measured call; 0 before the first call.
    double AllocationsPerCall() const noexcept {
        return calls_ ? static_cast<double>(allocations_) / static_cast<double>(calls_) : 0.0;
    }
    /// Average blocks freed per measured call; 0 before the first call.
    double FreesPerCall() const noexcept {
        return calls_ ? static_cast<double>(frees_) / static_cast<double>(calls_) : 0.0;
    }

  private:
    std::size_t bytes_ = 0;
    std::size_t allocations_ = 0;
    std::size_t frees_ = 0;
    std::size_t calls_ = 0;
};

}  // namespace wf::bench
