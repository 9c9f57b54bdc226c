// Feedback players while they run: N players each with a long shake and pending delayed
// entries. Reports the cost per player per frame and heap bytes per frame between plays
// (the target is zero; starting a play may allocate for its tweens).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/feedback/feedback_player.hpp"
#include "engine/scene.hpp"

namespace {

void BM_RunningFeedbackPlayers(benchmark::State& state) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    const int n = static_cast<int>(state.range(0));
    std::vector<engine::FeedbackPlayer*> players;
    for (int i = 0; i < n; ++i) {
        engine::GameObject& o = engine::CreateObject("Fx");
        auto& p = o.AddComponent<engine::FeedbackPlayer>();
        engine::FeedbackEffect shake;
        shake.kind = engine::FeedbackEffectKind::PositionShake;
        shake.target.Reset(&o.transform());
        shake.duration = 60.0f;  // longer than any measuring run
        p.effects.push_back(shake);
        for (int k = 1; k <= 4; ++k) {
            engine::FeedbackEffect later;
            later.kind = engine::FeedbackEffectKind::ScalePunch;
            later.target.Reset(&o.transform());
            later.delay = 100.0f * static_cast<float>(k);
            p.effects.push_back(later);
        }
        players.push_back(&p);
    }
    eng.Run(2);
    for (auto* p : players) p->Play();
    eng.Run(3);
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { eng.Step(); });
    const auto frames = heap.Calls();
    state.counters["ns_per_player"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
}
BENCHMARK(BM_RunningFeedbackPlayers)->Arg(100)->Arg(1000)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
