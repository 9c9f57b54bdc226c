// Cost of one firing against the floor of a plain loop over std::function handlers, and the
// heap allocations per firing (counted at malloc by the shared benchmark support).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/signal_bus.hpp"

namespace {

struct BenchSignal {
    int Value = 0;
    WF_SIGNAL_FIELDS(BenchSignal, Value);
};

// Each receiver keeps its own sum, whereas the lambda handlers all add to one shared local.
struct Receiver {
    long long sum = 0;
    void OnSignal(const BenchSignal& s) { sum += s.Value; }
};

// Divides by firings, not by handler calls, so the runs with 1 and 10 handlers compare directly.
// Call it after the timing loop, when the iteration count is final.
void ReportAllocations(benchmark::State& state, const wf::bench::HeapMeter& heap) {
    state.counters["allocs_per_fire"] = heap.AllocationsPer(static_cast<double>(state.iterations()));
}

// The handlers have the same body as in BM_FireLambdas, so the difference between the two is the
// cost of the bus.
void BM_PlainFunctionLoop(benchmark::State& state) {
    long long sum = 0;
    std::vector<std::function<void(const BenchSignal&)>> handlers;
    for (int i = 0; i < state.range(0); ++i)
        handlers.emplace_back([&sum](const BenchSignal& s) { sum += s.Value; });
    // Created after the handlers are stored, so their setup allocations stay out of the count.
    const wf::bench::HeapMeter heap;
    int value = 0;
    for (auto _ : state) {
        // A new value each time: with 10 handlers, the first three firings add 10, 20 and 30 to
        // the sum.
        const BenchSignal record{++value};
        for (auto& h : handlers) h(record);
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, heap);
}
BENCHMARK(BM_PlainFunctionLoop)->Arg(1)->Arg(10);

void BM_FireLambdas(benchmark::State& state) {
    long long sum = 0;
    engine::SignalBus bus;
    bus.DeclareSignal<BenchSignal>();
    for (int i = 0; i < state.range(0); ++i)
        bus.Subscribe<BenchSignal>([&sum](const BenchSignal& s) { sum += s.Value; });
    const wf::bench::HeapMeter heap;
    int value = 0;
    for (auto _ : state) {
        bus.Fire(BenchSignal{++value});
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, heap);
}
BENCHMARK(BM_FireLambdas)->Arg(1)->Arg(10);

void BM_FireMembers(benchmark::State& state) {
    engine::SignalBus bus;
    bus.DeclareSignal<BenchSignal>();
    // Sized in full before subscribing, because the bus is given the address of each element and
    // growing the vector later would move them.
    std::vector<Receiver> receivers(static_cast<std::size_t>(state.range(0)));
    // The method is a template argument, fixed at compile time; only the object pointer is passed
    // at run time.
    for (auto& r : receivers) bus.Subscribe<BenchSignal, &Receiver::OnSignal>(&r);
    const wf::bench::HeapMeter heap;
    int value = 0;
    for (auto _ : state) {
        bus.Fire(BenchSignal{++value});
        benchmark::DoNotOptimize(receivers.data());
    }
    ReportAllocations(state, heap);
}
BENCHMARK(BM_FireMembers)->Arg(1)->Arg(10);

}  // namespace
