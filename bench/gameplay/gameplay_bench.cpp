// Headless levels of many ghosts.
// - LevelFrame: 10 and 1,000 wandering ghosts; their idle turns, vision checks (cone, range and
//   the line-of-sight ray when in range) and the source's obstacle probe run every frame.
// - SeeingGhostsFrame: 1,000 and 10,000 ghosts that all see the player: every ghost passes its
//   cone and range test and casts its sight ray every frame, while turning on its idle routine.
// - DrawnConesFrame: 1,000 ghosts' frame plus every vision cone's rim read as the window's render
//   list reads it (many ghosts stand near the field's walls); the second figure casts every rim
//   ray, as the cone did before it skipped the rays that can meet no obstacle.
// - LevelLoad / LevelUnload: building and tearing down a level of 100, 1,000 and 10,000 ghosts.
// - LevelUnloadFlat: the same teardown with every ghost a root of the scene instead of a child
//   of one "Ghosts" root (a scene of many roots must unload in linear time too).
// Each reports time, heap allocations and heap bytes (malloc-level: Bullet's and C allocations
// included) per frame or per load, in steady state after a warm-up.
#include <benchmark/benchmark.h>

#include <functional>

#include "bench/alloc_counter.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/vision_cone.hpp"
#include "level_fixture.hpp"

namespace {
using wf::bench::GhostLevel;

void RunLevelFrames(benchmark::State& state, const nlohmann::json& level) {
    wf::bench::BenchDataDir data;
    wf::bench::RegisterGhostLevelTypes();
    engine::Engine eng;
    engine::PhysicsSystem::Install(eng);
    engine::ContainerRuntime runtime;
    engine::SceneManager::LoadFromJson(level, "Bench", engine::LoadSceneMode::Single);
    eng.Run(300);
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { eng.Step(); });
    state.counters["heap_calls_per_frame"] = heap.AllocationsPerCall();
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
    state.counters["ghosts"] = static_cast<double>(state.range(0));
    state.counters["ns_per_ghost"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LevelFrame(benchmark::State& state) {
    RunLevelFrames(state, GhostLevel(static_cast<int>(state.range(0))));
}

void SeeingGhostsFrame(benchmark::State& state) {
    // All-round sight far enough to reach the player from every grid cell, and a detection that
    // never completes: each ghost sees and casts its ray every frame without ever chasing.
    const nlohmann::json sight = {
        {"Engine::EnemyVision", {{"viewAngle", 360}, {"viewRange", 5000}, {"detectTime", 1e9}}}};
    RunLevelFrames(state, GhostLevel(static_cast<int>(state.range(0)), sight));
}

void DrawnConesFrame(benchmark::State& state) {
    wf::bench::BenchDataDir data;
    wf::bench::RegisterGhostLevelTypes();
    engine::Engine eng;
    engine::PhysicsSystem::Install(eng);
    engine::ContainerRuntime runtime;
    engine::SceneManager::LoadFromJson(GhostLevel(1000), "Bench", engine::LoadSceneMode::Single);
    eng.Run(300);
    std::vector<engine::VisionConeRenderer*> cones;
    engine::SceneManager::FindObjectsOfType(cones);
    for (auto* c : cones) c->everyRay = state.range(0) != 0;
    std::size_t points = 0;
    for (int warm = 0; warm < 60; ++warm) {  // the cones' query lists reach their size
        eng.Step();
        for (auto* c : cones) points += c->Rim().size();
    }
    wf::bench::HeapTally heap;
    for (auto _ : state)
        heap.Measure([&] {
            eng.Step();
            for (auto* c : cones) points += c->Rim().size();
        });
    benchmark::DoNotOptimize(points);
    state.counters["cones"] = static_cast<double>(cones.size());
    state.counters["heap_calls_per_frame"] = heap.AllocationsPerCall();
    state.SetLabel(state.range(0) ? "every rim ray" : "rays that can meet an obstacle");
}

const nlohmann::json& EmptyScene() {
    static const nlohmann::json empty = {{"objects", nlohmann::json::array()}};
    return empty;
}

// Loads (or unloads, when `unload`) the level once per iteration; only that half is timed.
void LoadCycle(benchmark::State& state, bool unload, bool asRoots = false) {
    wf::bench::BenchDataDir data;
    wf::bench::RegisterGhostLevelTypes();
    engine::Engine eng;
    engine::PhysicsSystem::Install(eng);
    engine::ContainerRuntime runtime;
    const int ghosts = static_cast<int>(state.range(0));
    const nlohmann::json level = GhostLevel(ghosts, nullptr, asRoots);
    auto load = [&] { engine::SceneManager::LoadFromJson(level, "Bench", engine::LoadSceneMode::Single); };
    auto clear = [&] {
        engine::SceneManager::LoadFromJson(EmptyScene(), "Empty", engine::LoadSceneMode::Single);
    };
    load();  // warm the template cache and the lists' capacity
    clear();
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        state.PauseTiming();
        if (unload) {
            load();
            eng.Step();  // Start ran: the unload tears down a running level
        }
        state.ResumeTiming();
        heap.Measure(unload ? std::function<void()>(clear) : std::function<void()>(load));
        state.PauseTiming();
        if (!unload) clear();
        state.ResumeTiming();
    }
    state.counters["heap_calls"] = heap.AllocationsPerCall();
    state.counters["heap_frees"] = heap.FreesPerCall();
    state.counters["ghosts"] = ghosts;
    state.counters["per_ghost"] =
        benchmark::Counter(static_cast<double>(ghosts) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LevelLoad(benchmark::State& state) {
    LoadCycle(state, false);
}
void LevelUnload(benchmark::State& state) {
    LoadCycle(state, true);
}
void LevelUnloadFlat(benchmark::State& state) {
    LoadCycle(state, true, true);
}
}  // namespace

BENCHMARK(LevelFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeeingGhostsFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SeeingGhostsFrame)->Arg(10000)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawnConesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(LevelLoad)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelLoad)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelLoad)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelUnload)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelUnload)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelUnload)->Arg(10000)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelUnloadFlat)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelUnloadFlat)->Arg(10000)->Iterations(4)->Unit(benchmark::kMillisecond);
