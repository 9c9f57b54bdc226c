// A headless level frame with 10 and with 1,000 wandering ghosts: their idle turns, vision
// checks (cone, range and the line-of-sight ray when in range) and the source's obstacle probe
// run every frame. Reports microseconds per frame and heap bytes allocated per frame in steady
// state (after a warm-up of 300 frames).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/Installers.hpp"
#include "Wispfall/Gameplay.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/camera.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"
#include "engine/virtual_joystick.hpp"

namespace {
void LevelFrame(benchmark::State& state) {
    const int ghosts = static_cast<int>(state.range(0));
    engine::Console::SetEcho(false);
    const auto data =
        std::filesystem::temp_directory_path() / ("wispfall-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
    engine::Paths::SetPersistentDataPath(data);
    engine::Prefs::Reopen();
    engine::BuildList::Reload();
    Corvane::Analytics::AnalyticsSettings::ClearInstance();
    engine::RegisterEngineComponents();
    engine::RegisterContainerInstallers();
    Tamsel::RegisterCoreTypes();
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    engine::RegisterCameraComponents();
    engine::RegisterVisionComponents();
    engine::RegisterJoystickComponents();
    Wispfall::RegisterGameplayComponents();
    {
        engine::Engine eng;
        engine::PhysicsSystem::Install(eng);
        engine::ContainerRuntime runtime;
        // Ghosts on a grid 3 units apart in front of the player; the nearest rows are in sight range.
        nlohmann::json list = nlohmann::json::array();
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(ghosts))));
        for (int i = 0; i < ghosts; ++i)
            list.push_back({{"name", "Ghost" + std::to_string(i)},
                            {"template", "Ghost"},
                            {"position", {(i % side - side / 2) * 3.0, 0, 8 + (i / side) * 3.0}}});
        nlohmann::json objects = {
            {{"name", "Ground"},
             {"template", "Wall"},
             {"layer", "Ground"},
             {"position", {0, -0.5, 0}},
             {"scale", {400, 1, 400}}},
            {{"name", "Joystick"}, {"components", {{{"type", "Engine::VirtualJoystick"}}}}},
            {{"name", "Ghosts"}, {"components", {{{"type", "Wispfall::GhostsControl"}}}}, {"children", list}},
            {{"name", "Player"}, {"template", "Player"}}};
        engine::SceneManager::LoadFromJson({{"installers", {"Tamsel::LevelInstaller"}}, {"objects", objects}},
                                           "Bench", engine::LoadSceneMode::Single);
        eng.Run(300);
        long long frames = 0;
        const wf::bench::HeapMeter heap;
        for (auto _ : state) {
            eng.Step();
            ++frames;
        }
        state.counters["heap_bytes_per_frame"] = heap.BytesPer(static_cast<double>(frames));
        state.counters["ghosts"] = ghosts;
    }
    std::filesystem::remove_all(data);
}
}  // namespace

BENCHMARK(LevelFrame)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
