// A frame of 10,000 objects, each with one every-frame component: cost per component update
// and heap bytes allocated per frame once the scene is running.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace {
class Mover : public engine::Component {
  protected:
    void Update() override {
        auto& t = transform();
        t.SetLocalPosition(t.LocalPosition() + glm::vec3(0.0f, 0.0f, engine::Time::DeltaTime()));
    }
};

void BM_FrameOf10kComponents(benchmark::State& state) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine::CreateObject("Mover").AddComponent<Mover>();
    eng.Run(3);  // past Start and the first growth of every list
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { eng.Step(); });
    const auto frames = heap.Calls();
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
}
BENCHMARK(BM_FrameOf10kComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
