// Frame cost of running tweens: 10,000 float or Vec3 tweens advanced once per frame, with the
// heap traffic of each steady-state frame counted through a replaced global operator new.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/tween.hpp"

namespace {

using engine::Tweens;
using engine::Vec3;

constexpr float kFrame = 1.0f / 60.0f;

template <class MakeTweens>
void RunFrames(benchmark::State& state, MakeTweens make) {
    const int count = static_cast<int>(state.range(0));
    Tweens::KillAll();
    Tweens::Reserve(count);
    make(count);
    for (int i = 0; i < 10; ++i) Tweens::Update(kFrame, kFrame);  // every tween started
    // Heap traffic is counted over a fixed run of frames, apart from the timed loop, so that the
    // benchmark library's own bookkeeping does not show up in the figure.
    constexpr int kCountedFrames = 600;
    const wf::bench::HeapMeter heap;
    for (int i = 0; i < kCountedFrames; ++i) Tweens::Update(kFrame, kFrame);
    const double bytes = heap.BytesPer(kCountedFrames);
    const double allocs = heap.AllocationsPer(kCountedFrames);
    for (auto _ : state) Tweens::Update(kFrame, kFrame);
    double frames = static_cast<double>(state.iterations());
    state.counters["ns_per_tween"] = benchmark::Counter(
        static_cast<double>(count) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = bytes;
    state.counters["heap_allocs_per_frame"] = allocs;
    state.SetItemsProcessed(static_cast<std::int64_t>(count) * state.iterations());
    Tweens::KillAll();
}

void BM_FloatTweens(benchmark::State& state) {
    std::vector<float> values(static_cast<std::size_t>(state.range(0)), 0.0f);
    RunFrames(state, [&values](int count) {
        for (int i = 0; i < count; ++i) {
            float* v = &values[static_cast<std::size_t>(i)];
            Tweens::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f,
                       0.5f + 0.001f * static_cast<float>(i % 100))
                .SetLoops(-1, engine::LoopType::Yoyo);
        }
    });
    benchmark::DoNotOptimize(values.data());
}

void BM_Vec3Tweens(benchmark::State& state) {
    std::vector<Vec3> values(static_cast<std::size_t>(state.range(0)), Vec3(0.0f));
    RunFrames(state, [&values](int count) {
        for (int i = 0; i < count; ++i) {
            Vec3* v = &values[static_cast<std::size_t>(i)];
            Tweens::To([v] { return *v; }, [v](const Vec3& x) { *v = x; }, Vec3(1.0f, 2.0f, 3.0f), 0.75f)
                .SetEase(engine::Ease::InOutBack)
                .SetLoops(-1, engine::LoopType::Restart);
        }
    });
    benchmark::DoNotOptimize(values.data());
}

// Sequences of two Vec3 tweens each, looping: the per-element cost inside timelines.
void BM_Vec3Sequences(benchmark::State& state) {
    std::vector<Vec3> values(static_cast<std::size_t>(state.range(0)), Vec3(0.0f));
    RunFrames(state, [&values](int count) {
        for (int i = 0; i < count; ++i) {
            Vec3* v = &values[static_cast<std::size_t>(i)];
            auto get = [v] { return *v; };
            auto set = [v](const Vec3& x) { *v = x; };
            engine::Sequence s = Tweens::CreateSequence();
            s.Append(Tweens::To(get, set, Vec3(1.0f), 0.25f)).Append(Tweens::To(get, set, Vec3(0.0f), 0.25f));
            s.SetLoops(-1);
        }
    });
    benchmark::DoNotOptimize(values.data());
}

}  // namespace

BENCHMARK(BM_FloatTweens)->Arg(10000);
BENCHMARK(BM_Vec3Tweens)->Arg(10000);
BENCHMARK(BM_Vec3Sequences)->Arg(5000);
