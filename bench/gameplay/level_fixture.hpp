// What the gameplay benchmarks share: a private data directory, the game's component types,
// and a level of N ghosts laid out like the shipped levels (ghosts under one "Ghosts" root,
// the player in front of them on open ground).
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/Installers.hpp"
#include "Wispfall/Gameplay.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/prefs.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"
#include "engine/virtual_joystick.hpp"

namespace wf::bench {

/// A data directory of its own for one benchmark, removed again when it goes.
class BenchDataDir {
  public:
    BenchDataDir()
        : dir_(std::filesystem::temp_directory_path() / ("wispfall-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
        engine::Paths::SetPersistentDataPath(dir_);
        engine::Prefs::Reopen();
        engine::BuildList::Reload();
        Corvane::Analytics::AnalyticsSettings::ClearInstance();
    }
    ~BenchDataDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    BenchDataDir(const BenchDataDir&) = delete;
    BenchDataDir& operator=(const BenchDataDir&) = delete;

  private:
    std::filesystem::path dir_;
};

inline void RegisterGhostLevelTypes() {
    engine::Console::SetEcho(false);
    engine::RegisterEngineComponents();
    engine::RegisterContainerInstallers();
    Tamsel::RegisterCoreTypes();
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    engine::RegisterCameraComponents();
    engine::RegisterVisionComponents();
    engine::RegisterJoystickComponents();
    Wispfall::RegisterGameplayComponents();
}

/// A level scene of `ghosts` ghosts on a grid 3 units apart in front of the player, walled in.
/// Each ghost takes `ghostOverrides` (component type -> fields) on top of its template. The
/// ghosts sit under one "Ghosts" root as in the shipped levels, or with `asRoots` each at the
/// scene's top level (as a designer may leave them).
inline nlohmann::json GhostLevel(int ghosts, const nlohmann::json& ghostOverrides = nullptr, bool asRoots = false) {
    nlohmann::json list = nlohmann::json::array();
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(ghosts))));
    for (int i = 0; i < ghosts; ++i) {
        nlohmann::json g = {{"name", "Ghost" + std::to_string(i)},
                            {"template", "Ghost"},
                            {"position", {(i % side - side / 2) * 3.0, 0, 8 + (i / side) * 3.0}}};
        if (!ghostOverrides.is_null()) g["overrides"] = ghostOverrides;
        list.push_back(std::move(g));
    }
    // Obstacles as in the shipped levels: walls round the field and two pillars behind the
    // player, out of every ghost's line of sight, so sight rays test them and still see.
    const double half = side * 1.5 + 3.0, front = 8.0 + side * 3.0 + 3.0;
    auto wall = [](const char* name, nlohmann::json position, nlohmann::json scale) {
        return nlohmann::json{{"name", name}, {"template", "Wall"}, {"position", position}, {"scale", scale}};
    };
    nlohmann::json objects = {
        {{"name", "Ground"},
         {"template", "Wall"},
         {"layer", "Ground"},
         {"position", {0, -0.5, 0}},
         {"scale", {1000, 1, 1000}}},
        wall("WallLeft", {-half, 1.5, front / 2}, {1, 3, front + 8}),
        wall("WallRight", {half, 1.5, front / 2}, {1, 3, front + 8}),
        wall("WallBack", {0, 1.5, -4.5}, {2 * half, 3, 1}),
        wall("WallFront", {0, 1.5, front}, {2 * half, 3, 1}),
        wall("PillarA", {-3, 1.5, -2.5}, {1.5, 3, 1.5}),
        wall("PillarB", {3, 1.5, -2.5}, {1.5, 3, 1.5}),
        {{"name", "Joystick"}, {"components", {{{"type", "Engine::VirtualJoystick"}}}}},
        {{"name", "Ghosts"},
         {"components", {{{"type", "Wispfall::GhostsControl"}}}},
         {"children", asRoots ? nlohmann::json::array() : list}},
        {{"name", "Player"}, {"template", "Player"}}};
    if (asRoots)
        for (auto& g : list) objects.push_back(std::move(g));
    return {{"installers", {"Tamsel::LevelInstaller"}}, {"objects", objects}};
}

}  // namespace wf::bench
