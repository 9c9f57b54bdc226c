// A ghost's flight as the dispatcher sees it: one GhostCapturingSignal per frame, each playing a
// medium impact through the haptics front with haptics on. Cost per firing and heap bytes per
// firing once the level runs (the run trace is off, as on a phone).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"

// The replaced global allocator counts every heap allocation of the process.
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

void BM_CapturingFrameHaptic(benchmark::State& state) {
    engine::Console::SetEcho(false);
    // The container (with its bus) outlives the engine, as the project context does in the game.
    Tamsel::GameConfig config;
    config.gameSettings.haptics = true;
    engine::DiContainer c;
    engine::Engine eng;
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    engine::SignalBusInstaller::Install(c);
    c.DeclareSignal<Tamsel::GameSignals::GhostCapturingSignal>().OptionalSubscriber();
    c.Bind<Tamsel::GameConfig>().FromInstance(config);
    Tamsel::HapticsManager haptics;
    c.Bind<Tamsel::HapticsManager>().FromInstance(haptics);
    c.InjectObject(haptics);
    auto& confetti = engine::CreateObject("Confetti");
    auto& tag = confetti.AddComponent<Tamsel::ConfettiTag>();
    c.Bind<Tamsel::ConfettiTag>().FromInstance(tag);
    auto& feedback = engine::CreateObject("Feedback");
    feedback.SetActive(false);
    auto& manager = feedback.AddComponent<Tamsel::FeedbackManager>();
    c.InjectComponent(manager);
    feedback.SetActive(true);
    eng.Run(3);
    auto& bus = c.Resolve<engine::SignalBus>();
    std::size_t bytes = 0, firings = 0;
    for (auto _ : state) {
        const std::size_t before = g_bytes;
        bus.Fire(Tamsel::GameSignals::GhostCapturingSignal{});
        bytes += g_bytes - before;
        ++firings;
    }
    state.counters["heap_bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(firings);
}
BENCHMARK(BM_CapturingFrameHaptic)->Unit(benchmark::kNanosecond);

}  // namespace
