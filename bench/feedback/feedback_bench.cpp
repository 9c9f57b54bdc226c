// Feedback players while they run: N players each with a long shake and pending delayed
// entries. Reports the cost per player per frame and heap bytes per frame between plays
// (the target is zero; starting a play may allocate for its tweens).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/feedback/feedback_player.hpp"
#include "engine/scene.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_bytes{0};
}  // namespace

void* operator new(std::size_t n) {
    g_bytes += n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    std::size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        const std::size_t before = g_bytes;
        eng.Step();
        bytes += g_bytes - before;
        ++frames;
    }
    state.counters["ns_per_player"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_RunningFeedbackPlayers)->Arg(100)->Arg(1000)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
