#pragma once
// The game booted as the wispfall command boots it (every registration, physics, the game's
// own assets, a fresh data folder, scripted input), for template scenes built in the test or
// taken from the build. The start-up itself is the shared GameBoot's.
#include <fstream>
#include <sstream>
#include <string>

#include "Tamsel/StorageManager.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/signal_bus.hpp"
#include "engine/ui/graphic.hpp"
#include "run.hpp"
#include "support/game_boot.hpp"

struct TemplateFixture : wf::test::GameBoot {
    TemplateFixture() : GameBoot("templates", "", 0) {}

    void InstallSystems(engine::Engine& e) override { engine::PhysicsSystem::Install(e); }
    void RegisterTypes() override { wispfall::RegisterComponents(); }

    /// A scene of the build with an input script file from assets/input.
    void BootLevel(const std::string& scene, const std::string& scriptFile) {
        std::ifstream in(std::filesystem::path(WF_SOURCE_DIR) / "assets/input" / scriptFile);
        std::stringstream s;
        s << in.rdbuf();
        Boot(scene, s.str());
    }
    /// A scene built in the test.
    void BootScene(const nlohmann::json& doc) {
        Start();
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
