// The game booted for real in tests: a scratch folder per test with the test folder's own
// assets, the shipped resources and a project context with the game's installers (or, with no
// asset folder named, the game's own assets in place), a fresh data directory for the progress
// store and the save files, and an engine with scripted input.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/GameConfigJson.hpp"
#include "Tamsel/Installers.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween.hpp"

namespace wf::test {

/// Base fixture: sets up the scratch folder in SetUp() and boots a scene on Boot().
class GameBoot : public ::testing::Test {
  protected:
    /// `tag` names the scratch folder, `assets` is the test's asset folder relative to the
    /// source tree (empty: the game's own assets, read in place and never written), `seed` the
    /// random state every test starts from.
    GameBoot(std::string tag, std::string assets, std::uint32_t seed)
        : tag_(std::move(tag)), assets_(std::move(assets)), seed_(seed) {}

    /// Creates the scratch folder and points the engine's paths, preferences and build list at it.
    void SetUp() override {
        namespace fs = std::filesystem;
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        root = fs::temp_directory_path() / ("wispfall-" + tag_ + "-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        const fs::path src(WF_SOURCE_DIR);
        if (assets_.empty()) {
            engine::Paths::SetAssetsPath(src / "assets");
            OpenStores();
            return;
        }
        fs::copy(src / assets_, root / "assets", fs::copy_options::recursive);
        fs::create_directories(root / "assets/Settings");
        fs::copy(src / "assets/Resources", root / "assets/Resources", fs::copy_options::recursive);
        std::ofstream(root / "assets/Settings/ProjectContext.json")
            << R"({"installers": ["Tamsel::GameInstaller"], "assets": {"GameConfig": "Settings/GameConfig.json"}})";
        AddAssets(src, root / "assets");
        engine::Paths::SetAssetsPath(root / "assets");
        OpenStores();
    }
    /// Drops the project context and the engine, closes the trace and the preferences, removes the folder.
    void TearDown() override {
        runtime.reset();
        eng.reset();
        engine::Tweens::KillAll();
        engine::Trace::Close();
        engine::Prefs::Close();
        std::filesystem::remove_all(root);
    }

    /// Writes `config` as the game's configuration, starts an engine reading the input
    /// `script`, creates the project context and loads `scene`; no frame runs yet.
    void Boot(const std::string& scene, const std::string& script = R"({"events": []})") {
        Start(script);
        if (!::testing::Test::HasFatalFailure()) engine::SceneManager::LoadNow(scene);
    }
    /// Boot without a scene: the configuration (not with the game's own assets, which keep
    /// theirs), the engine reading `script` and the project context.
    void Start(const std::string& script = R"({"events": []})") {
        if (!assets_.empty()) {
            std::string error;
            ASSERT_TRUE(Tamsel::SaveGameConfig(config, root / "assets/Settings/GameConfig.json", error))
                << error;
        }
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        eng = std::make_unique<engine::Engine>();
        auto source = engine::ScriptedInput::Parse(script, "script");
        input = source.get();
        eng->SetInputSource(std::move(source));
        // As in the game's frame loop: timers and main-thread work run with the tweens.
        eng->AddHook(engine::FrameStage::Animate, [] {
            engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        });
        InstallSystems(*eng);
        RegisterTypes();
        runtime = std::make_unique<engine::ContainerRuntime>();
    }
    /// Adds engine systems (physics, audio) to a new engine before the project context; none by default.
    virtual void InstallSystems(engine::Engine& /*engine*/) {}
    /// Copies further files from the source tree `src` into the scratch `assets` before the build
    /// list is read; nothing by default.
    virtual void AddAssets(const std::filesystem::path& /*src*/, const std::filesystem::path& /*assets*/) {}
    /// Registers the installer and component types the scenes name; override to add more.
    virtual void RegisterTypes() {
        engine::RegisterContainerInstallers();
        Tamsel::RegisterCoreTypes();
    }

    /// All console lines so far, one per line, for failure messages.
    static std::string ConsoleText() {
        std::string all;
        for (const auto& l : engine::Console::Lines()) all += l.text + "\n";
        return all;
    }
    /// Number of trace records of `kind` named `name` so far.
    static int Count(const std::string& kind, const std::string& name) {
        return static_cast<int>(engine::Trace::Find(kind, name).size());
    }

    std::filesystem::path root;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::ContainerRuntime> runtime;
    engine::ScriptedInput* input = nullptr;
    Tamsel::GameConfig config;

  private:
    void OpenStores() {
        engine::Paths::SetPersistentDataPath(root / "data");
        engine::Prefs::Reopen();
        engine::BuildList::Reload();
        Corvane::Analytics::AnalyticsSettings::ClearInstance();
        engine::Random::InitState(seed_);
    }
    std::string tag_;
    std::string assets_;
    std::uint32_t seed_;
};

}  // namespace wf::test
