// The templates' per-frame work in steady state, the run trace off as on a phone: a runner
// mid-run (clip blending on seven limbs, its kinematic ragdoll following, progress to the HUD
// every frame, the swerve scheme sampling), the same runner held by its puppet's muscles
// (active and alive: the limbs simulate and are pulled to the clip's pose) and an arena of twelve idle
// avatars (their clips, ground checks by ray every tenth of a second). Frame time and heap bytes per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/Signals.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/scene.hpp"
#include "run.hpp"

namespace {

using nlohmann::json;

json RunnerScene(bool muscles = false) {
    json stickman = {{"name", "Stickman"},
                     {"template", "Stickman"},
                     {"components",
                      {{{"type", "Tamsel_Runner::PlayerAnimationRunner"},
                        {"fields",
                         {{"puppet", {{"ref", "Runner/Character/Stickman"}}},
                          {"idle", "StickIdle"},
                          {"running", "StickRun"},
                          {"win", "StickWin"}}}}}}};
    // Active and alive: the seven limbs simulate and the muscles pull them to the running clip.
    if (muscles) stickman["overrides"] = {{"Engine::PhysicsPuppet", {{"mode", "Active"}}}};
    return {{"installers", {"Tamsel::LevelInstaller"}},
            {"objects",
             {{{"name", "Installers"},
               {"components",
                {{{"type", "Tamsel_Runner::RunnerInstaller"}}, {{"type", "SwerveInputInstaller"}}}}},
              {{"name", "WinBlock"},
               {"position", {0, 0, 1e6}},
               {"components", {{{"type", "Tamsel_Runner::WinBlock"}}}}},
              {{"name", "Runner"},
               {"components",
                {{{"type", "Tamsel_Runner::PlayerMoverRunner"}, {"fields", {{"moveSpeed", 10}}}},
                 {{"type", "Tamsel_Runner::PlayerProgressRunner"}}}},
               {"children",
                {{{"name", "Character"},
                  {"components",
                   {{{"type", "Tamsel::SwerveInputMovement"},
                     {"fields", {{"target", {{"ref", "Runner/Character"}}}}}}}},
                  {"children", {stickman}}}}}}}}};
}

json ArenaScene() {
    json avatars = json::array();
    for (int i = 0; i < 12; ++i)
        avatars.push_back({{"name", "Avatar" + std::to_string(i)},
                           {"template", "Avatar"},
                           {"position", {(i % 4) * 2.0 - 3.0, 0, (i / 4) * 2.0}}});
    return {
        {"installers", {"Tamsel::LevelInstaller"}},
        {"objects",
         {{{"name", "Installers"}, {"components", {{{"type", "Tamsel_Elimination::EliminationInstaller"}}}}},
          {{"name", "Floor"},
           {"layer", "Floor"},
           {"position", {0, -0.5, 2}},
           {"scale", {12, 1, 10}},
           {"components", {{{"type", "Engine::BoxCollider"}}}}},
          {{"name", "Avatars"},
           {"components", {{{"type", "Tamsel_Elimination::AvatarsController"}}}},
           {"children", avatars}}}}};
}

void Frame(benchmark::State& state, const json& scene) {
    namespace fs = std::filesystem;
    engine::Console::SetEcho(false);
    const fs::path data =
        fs::temp_directory_path() / ("wispfall-bench-templates-" + std::to_string(::getpid()));
    fs::create_directories(data);
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    engine::Paths::SetPersistentDataPath(data);
    engine::Prefs::Reopen();
    engine::BuildList::Reload();
    Corvane::Analytics::AnalyticsSettings::ClearInstance();
    wispfall::RegisterComponents();
    {
        engine::Engine eng;
        engine::PhysicsSystem::Install(eng);
        auto runtime = std::make_unique<engine::ContainerRuntime>();
        engine::SceneManager::LoadFromJson(scene, "Bench", engine::LoadSceneMode::Single);
        runtime->Project().Container().Resolve<engine::SignalBus>().Fire(Tamsel::LevelStartSignal{});
        eng.Run(240);  // past the avatars' grace and the first cross-fades
        wf::bench::HeapTally heap;
        for (auto _ : state) heap.Measure([&] { eng.Step(); });
        state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
        if (engine::Console::Contains("error")) state.SkipWithError("the bench scene logged an error");
        runtime.reset();
    }
    engine::Prefs::Close();
    fs::remove_all(data);
}

void BM_RunnerFrame(benchmark::State& state) {
    Frame(state, RunnerScene());
}
void BM_MuscleRunnerFrame(benchmark::State& state) {
    Frame(state, RunnerScene(true));
}
void BM_TwelveAvatarsFrame(benchmark::State& state) {
    Frame(state, ArenaScene());
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleRunnerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwelveAvatarsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
