#pragma once
// Boots the game in-process the way the wispfall command does: the same registrations, the
// physics system, the reactive hook, the container runtime, a scripted input and a fresh
// persistent data folder; the assets are the game's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/Feedback.hpp"
#include "Tamsel/Installers.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/Styling.hpp"
#include "Wispfall/Capture.hpp"
#include "Wispfall/Gameplay.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Player.hpp"
#include "Wispfall/SourceControl.hpp"
#include "Wispfall/Stages.hpp"
#include "engine/audio/audio.hpp"
#include "engine/camera.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/render/render.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween.hpp"
#include "engine/virtual_joystick.hpp"

struct GameFixture : ::testing::Test {
    std::filesystem::path data;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::ContainerRuntime> runtime;

    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        data = std::filesystem::temp_directory_path() /
               ("wispfall-gameplay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
        engine::Paths::SetPersistentDataPath(data);
        engine::Prefs::Reopen();
        engine::BuildList::Reload();
        Corvane::Analytics::AnalyticsSettings::ClearInstance();
        engine::Random::InitState(0);
        engine::RegisterEngineComponents();
        engine::RegisterContainerInstallers();
        Tamsel::RegisterCoreTypes();
        engine::RegisterPhysicsComponents();
        engine::RegisterRenderComponents();
        engine::RegisterCameraComponents();
        engine::RegisterVisionComponents();
        engine::RegisterJoystickComponents();
        Wispfall::RegisterGameplayComponents();
        Tamsel::RegisterFeedbackTypes();
        Tamsel::RegisterStylingTypes();  // the levels carry palette setters and camera effects
    }
    void TearDown() override {
        runtime.reset();
        eng.reset();
        engine::Audio::Reset();
        engine::Tweens::KillAll();
        engine::Trace::Close();
        engine::Prefs::Close();
        std::filesystem::remove_all(data);
    }
    /// Starts the engine and the project context with an input script (JSON text).
    void StartEngine(const std::string& script = R"({"events": []})") {
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        eng = std::make_unique<engine::Engine>();
        eng->SetInputSource(engine::ScriptedInput::Parse(script, "script"));
        engine::PhysicsSystem::Install(*eng);
        engine::Audio::Install(*eng);
        eng->AddHook(engine::FrameStage::Animate, [] {
            engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        });
        runtime = std::make_unique<engine::ContainerRuntime>();
    }
    /// Starts the engine and loads a scene of the build.
    void Boot(const std::string& scene, const std::string& script = R"({"events": []})") {
        StartEngine(script);
        engine::SceneManager::LoadNow(scene);
    }
    /// Loads a level scene of `objects` around a ground plane, a joystick and the player at the
    /// origin (facing +z), runs one frame and returns the player (null if it is missing).
    Wispfall::Player* LoadPlayerScene(nlohmann::json objects) {
        objects.push_back({{"name", "Ground"},
                           {"template", "Wall"},
                           {"layer", "Ground"},
                           {"position", {0, -0.5, 0}},
                           {"scale", {60, 1, 60}}});
        objects.push_back({{"name", "Joystick"}, {"components", {{{"type", "Engine::VirtualJoystick"}}}}});
        objects.push_back({{"name", "Player"}, {"template", "Player"}});
        engine::SceneManager::LoadFromJson({{"installers", {"Tamsel::LevelInstaller"}}, {"objects", objects}},
                                           "Test", engine::LoadSceneMode::Single);
        eng->Step();
        return engine::SceneManager::FindObjectOfType<Wispfall::Player>();
    }
    Tamsel::StorageManager& Store() {
        return runtime->Project().Container().Resolve<Tamsel::StorageManager>();
    }
    static int Count(const std::string& name) {
        return static_cast<int>(engine::Trace::Find("signal", name).size());
    }
};
