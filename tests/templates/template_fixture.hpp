#pragma once
// Boots the game in-process as the wispfall command does (every registration, physics, the
// container runtime, scripted input, a fresh data folder, the game's assets), for template
// scenes built in the test or taken from the build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween.hpp"
#include "engine/ui/graphic.hpp"
#include "run.hpp"

struct TemplateFixture : ::testing::Test {
    std::filesystem::path data;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::ContainerRuntime> runtime;

    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        data = std::filesystem::temp_directory_path() /
               ("wispfall-templates-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
        engine::Paths::SetPersistentDataPath(data);
        engine::Prefs::Reopen();
        engine::BuildList::Reload();
        Corvane::Analytics::AnalyticsSettings::ClearInstance();
        engine::Random::InitState(0);
        wispfall::RegisterComponents();
    }
    void TearDown() override {
        runtime.reset();
        eng.reset();
        engine::Tweens::KillAll();
        engine::Trace::Close();
        engine::Prefs::Close();
        std::filesystem::remove_all(data);
    }
    void StartEngine(const std::string& script = R"({"events": []})") {
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        eng = std::make_unique<engine::Engine>();
        eng->SetInputSource(engine::ScriptedInput::Parse(script, "script"));
        engine::PhysicsSystem::Install(*eng);
        eng->AddHook(engine::FrameStage::Animate, [] {
            engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        });
        runtime = std::make_unique<engine::ContainerRuntime>();
    }
    /// A scene of the build with an input script file from assets/input.
    void BootLevel(const std::string& scene, const std::string& scriptFile) {
        std::ifstream in(std::filesystem::path(WF_SOURCE_DIR) / "assets/input" / scriptFile);
        std::stringstream s;
        s << in.rdbuf();
        StartEngine(s.str());
        engine::SceneManager::LoadNow(scene);
    }
    /// A scene built in the test.
    void BootScene(const nlohmann::json& doc) {
        StartEngine();
        engine::SceneManager::LoadFromJson(doc, "TemplateTest", engine::LoadSceneMode::Single);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) eng->Step();
    }
    Tamsel::StorageManager& Store() {
        return runtime->Project().Container().Resolve<Tamsel::StorageManager>();
    }
    engine::SignalBus& Bus() { return runtime->Project().Container().Resolve<engine::SignalBus>(); }
    static std::vector<nlohmann::json> Signals(const std::string& name) {
        return engine::Trace::Find("signal", name);
    }
    /// The text of the label at `path` (in any loaded scene), or "<missing>".
    static std::string Label(const std::string& path) {
        engine::GameObject* o = Find(path);
        auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->text : std::string("<missing>");
    }
    /// The level text of the last analytics progression with `status` ("Start", "Complete", "Fail").
    static std::string ReportedLevel(const std::string& status) {
        std::string level = "<none>";
        for (const auto& l : engine::Trace::Find("analytics", "gameanalytics.progression"))
            if (l["fields"]["status"] == status) level = l["fields"]["progression01"];
        return level;
    }
    static engine::GameObject* Find(const std::string& path) {
        for (int i = 0; i < engine::SceneManager::SceneCount(); ++i)
            for (engine::GameObject* root : engine::SceneManager::GetSceneAt(i)->Roots())
                if (path == root->Name())
                    return root;
                else if (path.rfind(root->Name() + "/", 0) == 0)
                    if (engine::Transform* t = root->transform().Find(path.substr(root->Name().size() + 1)))
                        return &t->gameObject();
        return nullptr;
    }
};
