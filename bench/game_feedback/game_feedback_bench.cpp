// A ghost's flight as the dispatcher sees it: one GhostCapturingSignal per frame, each playing a
// medium impact through the haptics front with haptics on. Cost per firing and heap bytes per
// firing once the level runs (the run trace is off, as on a phone).
#include <benchmark/benchmark.h>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"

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
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { bus.Fire(Tamsel::GameSignals::GhostCapturingSignal{}); });
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
}
BENCHMARK(BM_CapturingFrameHaptic)->Unit(benchmark::kNanosecond);

}  // namespace
