/*
 * Supplies the components, services, installers and test fixture from which the container tests
 * build small scenes. SetUp registers the types under the names used in JSON and creates the
 * engine; Start then builds the container runtime from project settings, and Load turns a document
 * into a scene whose components are injected. Tests call Start before Load, so that the runtime is
 * there when the scene's installers are due. The components keep what they receive in public
 * fields, which tests compare with the objects that On finds by path. Registries, console and log
 * are shared by all tests in a process.
 */
#pragma once
// Test components, services and a fixture with a running engine and container runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"

namespace ctest {

// A static inside an inline function is one object for the whole program, so all files that
// include this header write to the same log. SetUp empties it for each test.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// ---- services and components -----------------------------------------------------------------

struct Store {
    int coins = 0;
};

class Player : public engine::Component {
  public:
    WF_COMPONENT("CT::Player")
};
class Rotate : public engine::Component {
  public:
    WF_COMPONENT("CT::Rotate")
};
class Vision : public engine::Component {
  public:
    WF_COMPONENT("CT::Vision")
};
class Mesh : public engine::Component {
  public:
    WF_COMPONENT("CT::Mesh")
};
class Keys : public engine::Component {
  public:
    WF_COMPONENT("CT::Keys")
};

// Not a component itself, so a binding for it shows that the search can go by interface and not
// only by component class.
class IStar {
  public:
    virtual ~IStar() = default;
    virtual int Index() const = 0;
};
class Star : public engine::Component, public IStar {
  public:
    WF_COMPONENT("CT::Star")
    int index = 0;
    // "index" is the key read from the "fields" of the scene JSON; a star without it keeps 0.
    void Fields(engine::FieldVisitor& v) override { v.Field("index", index); }
    int Index() const override { return index; }
};

/// The ghost of the level: each receives its own siblings and shares the one player.
class Ghost : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::Ghost")
    Player* player = nullptr;
    Rotate* rotate = nullptr;
    engine::Ref<Vision> vision;
    Mesh* mesh = nullptr;
    Keys* keys = nullptr;
    bool playerSeenInAwake = false;

    // The parameters deliberately mix references, pointers and an engine::Ref, so that one
    // injected component covers the forms in which Call can pass a resolved object.
    void Construct(Player& p, Rotate* r, engine::Ref<Vision> v, Mesh& m, Keys* k) {
        player = &p;
        rotate = r;
        vision = v;
        mesh = &m;
        keys = k;
    }
    void Inject(engine::DiContainer& c) override { c.Call(this, &Ghost::Construct); }

  protected:
    // Records the state at this very moment. If Awake ran before Inject, the flag would stay false
    // even though player is set later.
    void Awake() override { playerSeenInAwake = player != nullptr; }
};

class StarRow : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::StarRow")
    std::vector<IStar*> stars;
    // The vector asks for all matching objects. It is taken by value and moved, so the list is not
    // copied a second time.
    void Construct(std::vector<IStar*> s) { stars = std::move(s); }
    void Inject(engine::DiContainer& c) override { c.Call(this, &StarRow::Construct); }
};

/// Reads the shared services (the UI scene's view of the level).
class Hud : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::Hud")
    engine::SignalBus* bus = nullptr;
    Store* store = nullptr;
    Player* player = nullptr;
    void Inject(engine::DiContainer& c) override {
        // The bus and the store are required: if either is absent, Resolve throws and the lines
        // after it do not run. The player is optional, because a scene placed directly under the
        // project has none to offer.
        bus = &c.Resolve<engine::SignalBus>();
        store = &c.Resolve<Store>();
        player = c.TryResolve<Player>();
    }
};

/// Asks for something nobody binds.
struct Unbound {};
class Needy : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::Needy")
    void Inject(engine::DiContainer& c) override { c.Resolve<Unbound>(); }
};

/// Logs its lifecycle so tests can check the order against the container's steps.
class Probe : public engine::Component {
  public:
    WF_COMPONENT("CT::Probe")

  protected:
    void Awake() override { Log().push_back("Awake"); }
    void Update() override { Log().push_back("Update"); }
    void LateUpdate() override { Log().push_back("LateUpdate"); }
    void OnDisable() override { Log().push_back("OnDisable"); }
};

// Runs in each SetUp, so within one process the same names are registered repeatedly. Each string
// has to equal the "type" used in the scene documents.
inline void RegisterComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<Player>("CT::Player");
    ComponentRegistry::Register<Rotate>("CT::Rotate");
    ComponentRegistry::Register<Vision>("CT::Vision");
    ComponentRegistry::Register<Mesh>("CT::Mesh");
    ComponentRegistry::Register<Keys>("CT::Keys");
    ComponentRegistry::Register<Star>("CT::Star");
    ComponentRegistry::Register<Ghost>("CT::Ghost");
    ComponentRegistry::Register<StarRow>("CT::StarRow");
    ComponentRegistry::Register<Hud>("CT::Hud");
    ComponentRegistry::Register<Needy>("CT::Needy");
    ComponentRegistry::Register<Probe>("CT::Probe");
}

/// Binds the level's components the way a level installer does.
class LevelInstaller : public engine::Installer {
  public:
    void InstallBindings() override {
        // These calls only describe where to look. The search depends on who asks, so one Rotate
        // binding gives each ghost its own component.
        auto& c = Container();
        c.Bind<Player>().FromComponentInHierarchy();
        c.Bind<Rotate>().FromComponentSibling();
        c.Bind<Vision>().FromComponentSibling();
        c.Bind<Mesh>().FromComponentInChildren();
        c.Bind<Keys>().FromComponentInParents();
        // The plural form collects all implementers below the receiver, which suits the vector
        // that StarRow asks for; the singular form used for Mesh yields one.
        c.Bind<IStar>().FromComponentsInChildren();
    }
};

/// The project's installer: the bus and a store shared by every scene.
class GameInstaller : public engine::Installer {
  public:
    void InstallBindings() override {
        // Installed in the project container, so scenes below it find this bus through their
        // parent contexts.
        engine::SignalBusInstaller::Install(Container());
        Container().Bind<Store>().AsSingle();
    }
};

inline void RegisterInstallers() {
    // Adds the installers that the engine itself provides, next to the two defined here.
    engine::RegisterContainerInstallers();
    engine::InstallerRegistry::Register<LevelInstaller>("CT::LevelInstaller");
    engine::InstallerRegistry::Register<GameInstaller>("CT::GameInstaller");
}

// ---- fixture -----------------------------------------------------------------------------------

class ContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        // Console lines outlive a single test. Without clearing them, ErrorContains could match an
        // error left by the previous one.
        engine::Console::ClearLines();
        Log().clear();
        RegisterComponents();
        RegisterInstallers();
        engine_ = std::make_unique<engine::Engine>();
    }
    void TearDown() override {
        // The runtime is released first, in reverse order of creation, while the engine still
        // exists. In a test that did not call Start the pointer is null and reset does nothing.
        runtime_.reset();
        engine_.reset();
    }
    /// Starts the runtime with project settings given as JSON.
    engine::ContainerRuntime& Start(const nlohmann::json& settings = {
                                        {"installers", {"CT::GameInstaller"}}}) {
        // The settings are parsed and the new runtime is built before the assignment, so if either
        // throws, runtime_ keeps its old value. The file name is only a label, which tests expect
        // in error messages.
        runtime_ = std::make_unique<engine::ContainerRuntime>(
            engine::ProjectSettings::Parse(settings, "test/ProjectContext.json"));
        return *runtime_;
    }
    static engine::Scene& Load(const nlohmann::json& doc, const std::string& name,
                               engine::LoadSceneMode mode = engine::LoadSceneMode::Single) {
        // Single mode, the default, replaces what is loaded; pass Additive to keep earlier scenes
        // and the references to them.
        return engine::SceneManager::LoadFromJson(doc, name, mode);
    }
    template <class T>
    static T* On(engine::Scene& scene, const std::string& path) {
        engine::GameObject* o = scene.Find(path);
        // Gives null when the path leads nowhere, so tests check the pointer before using it
        // whenever the object may be absent.
        return o ? o->GetComponent<T>() : nullptr;
    }
    static bool ErrorContains(const std::string& text) {
        // Echo is off during tests, so setting WF_SHOW_LINES is the way to see the collected lines
        // when an expected error is not found.
        if (std::getenv("WF_SHOW_LINES"))
            for (const auto& line : engine::Console::Lines()) std::fprintf(stderr, "%s\n", line.text.c_str());
        // Searches all lines since the last clearing, so an error from an earlier scene in the
        // same test matches too. Only lines of error level count; the same text in a warning does
        // not.
        for (const auto& line : engine::Console::Lines())
            if (line.level == engine::LogLevel::Error && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Declared before runtime_, so that even without TearDown the members would be destroyed with
    // the runtime first.
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::ContainerRuntime> runtime_;
};

}  // namespace ctest
