// Contexts: which parent a scene's context gets, installers from files and components,
// project settings and assets, signal declarations, queued injection.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/paths.hpp"
#include "fixture.hpp"

namespace ctest {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

json Comp(const char* type) {
    return {{"type", type}};
}
json LevelScene() {
    // LevelInstaller binds more kinds than this scene contains. That does no harm, since a search
    // is made only when a receiver asks for the type.
    return {{"installers", {"CT::LevelInstaller"}},
            {"objects", {{{"name", "Hero"}, {"components", {Comp("CT::Player")}}}}}};
}
// The scene names no installers, so whatever its Hud receives has to come from a parent context.
json UiScene(json settings = nullptr) {
    json doc = {{"objects", {{{"name", "Hud"}, {"components", {Comp("CT::Hud")}}}}}};
    // A null argument leaves the "settings" member out altogether, which is how the default parent
    // rule gets tested.
    if (!settings.is_null()) doc["settings"] = settings;
    return doc;
}

using Contexts = ContainerTest;

TEST_F(Contexts, AdditiveUiSceneSharesTheLevelSceneServices) {
    auto& runtime = Start();
    engine::Scene& level = Load(LevelScene(), "Level");
    // Additive mode keeps Level loaded, and "active" then picks it as the parent context of the
    // new scene.
    engine::Scene& ui = Load(UiScene({{"parentContext", "active"}}), "UI", engine::LoadSceneMode::Additive);
    Hud* hud = On<Hud>(ui, "Hud");
    ASSERT_NE(hud, nullptr);
    // This request climbs two steps, from UI to Level to the project, because only GameInstaller
    // binds the bus and the store. The player request below ends one step earlier, at Level.
    EXPECT_EQ(hud->bus, &runtime.Project().Container().Resolve<engine::SignalBus>());
    EXPECT_EQ(hud->store, &runtime.Project().Container().Resolve<Store>());
    EXPECT_EQ(hud->player, On<Player>(level, "Hero"));
    EXPECT_EQ(runtime.ContextOf(ui)->Parent(), runtime.ContextOf(level));
    EXPECT_EQ(runtime.ContextOf(level)->Parent(), &runtime.Project());
}

TEST_F(Contexts, ParentRuleForEachSceneSetting) {
    struct Case {
        // The name also becomes part of the scene name, for example "UI active", so the scenes
        // loaded side by side stay distinguishable.
        const char* name;
        json settings;
        const char* expectedParent;  // scene name or "ProjectContext"
    };
    const Case cases[] = {
        {"default additive", nullptr, "Level"},
        {"active", {{"parentContext", "active"}}, "Level"},
        {"project", {{"parentContext", "project"}}, "ProjectContext"},
        {"named scene", {{"parentScene", "Other"}}, "Other"},
        {"named scene not loaded", {{"parentScene", "Nowhere"}}, "ProjectContext"},
    };
    auto& runtime = Start();
    Load(LevelScene(), "Level");
    // Loading Other additively leaves Level the active scene. That is why the first two cases
    // expect Level although Other was loaded later.
    Load(LevelScene(), "Other", engine::LoadSceneMode::Additive);
    for (const Case& c : cases) {
        engine::Scene& ui =
            Load(UiScene(c.settings), std::string("UI ") + c.name, engine::LoadSceneMode::Additive);
        // The project context goes by the name "ProjectContext", so scene parents and the project
        // can be compared through one string.
        EXPECT_EQ(runtime.ContextOf(ui)->Parent()->Name(), c.expectedParent) << c.name;
    }
    // An absent parent scene does not stop the load: the scene falls back to the project context
    // and the problem is logged as an error.
    EXPECT_TRUE(ErrorContains("parent scene \"Nowhere\" is not loaded"));
    // a single-mode scene hangs under the project: it sees no level binding
    engine::Scene& alone = Load(UiScene(), "Alone");
    EXPECT_EQ(runtime.ContextOf(alone)->Parent(), &runtime.Project());
    // Hud asks for its player with TryResolve, so the absent binding leaves null here and does not
    // break off the injection that also sets the store.
    EXPECT_EQ(On<Hud>(alone, "Hud")->player, nullptr);
    EXPECT_NE(On<Hud>(alone, "Hud")->store, nullptr);
}

TEST_F(Contexts, UnloadingAParentFirstRelinksTheChildToTheProject) {
    auto& runtime = Start();
    Load(LevelScene(), "Level");
    engine::Scene& ui = Load(UiScene(), "UI", engine::LoadSceneMode::Additive);
    // The parent goes away while its child scene stays loaded. Unloading is asynchronous, so the
    // engine is stepped once before the result is examined.
    engine::SceneManager::UnloadSceneAsync("Level");
    engine_->Step();
    EXPECT_EQ(runtime.ContextOf(ui)->Parent(), &runtime.Project());
    // Lookups now go from UI straight to the project: the Player binding left together with Level,
    // while Store is still found.
    EXPECT_EQ(runtime.ContextOf(ui)->Container().TryResolve<Player>(), nullptr);
    EXPECT_NE(runtime.ContextOf(ui)->Container().TryResolve<Store>(), nullptr);
}

// ---- installers ---------------------------------------------------------------------------------

struct Greeting {
    std::string text;
};
class GreetingReader : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("CT::GreetingReader")
    std::vector<Greeting*> seen;
    // A vector parameter asks for every Greeting binding instead of a single one, and the order of
    // the list shows the order in which the installers ran.
    void Construct(std::vector<Greeting*> all) { seen = std::move(all); }
    void Inject(engine::DiContainer& c) override { c.Call(this, &GreetingReader::Construct); }
};
class FileGreeting : public engine::Installer {
  public:
    void InstallBindings() override { Container().Bind<Greeting>().FromValue({"file"}); }
};
class ComponentGreeting : public engine::MonoInstaller {
  public:
    WF_COMPONENT("CT::ComponentGreeting")
    std::string text = "component";
    // Reading the text from the scene's fields lets the test see whether they were applied before
    // InstallBindings. If they were not, the bound greeting would be "component".
    void Fields(engine::FieldVisitor& v) override { v.Field("text", text); }
    void InstallBindings() override { Container().Bind<Greeting>().FromValue({text}); }
};

TEST_F(Contexts, SceneFileInstallersRunBeforeComponentInstallers) {
    engine::ComponentRegistry::Register<GreetingReader>("CT::GreetingReader");
    engine::ComponentRegistry::Register<ComponentGreeting>("CT::ComponentGreeting");
    engine::InstallerRegistry::Register<FileGreeting>("CT::FileGreeting");
    Start();
    // Two things are tested with one document. The unknown installer name must be reported without
    // stopping the others, and Setup is inactive to show that an installer component on such an
    // object still runs.
    json doc = {{"installers", {"CT::FileGreeting", "CT::NoSuchInstaller"}},
                {"objects",
                 {{{"name", "Setup"},
                   {"active", false},
                   {"components", {{{"type", "CT::ComponentGreeting"}, {"fields", {{"text", "inactive"}}}}}}},
                  {{"name", "Reader"}, {"components", {Comp("CT::GreetingReader")}}}}}};
    engine::Scene& scene = Load(doc, "S");
    std::vector<std::string> texts;
    for (Greeting* g : On<GreetingReader>(scene, "Reader")->seen) texts.push_back(g->text);
    // "file" comes first because the installers listed in the scene run before those found as
    // components. The second text is the one written in the fields of Setup.
    EXPECT_EQ(texts, (std::vector<std::string>{"file", "inactive"}));
    EXPECT_TRUE(ErrorContains("Scene 'S' (S): unknown installer \"CT::NoSuchInstaller\""));
}

template <class... Signals>
struct SignalInstaller : engine::Installer {
    // The fold over the comma operator declares the signals one after another, from left to right,
    // and marks each as allowed to have no subscriber.
    void InstallBindings() override { (Container().DeclareSignal<Signals>().OptionalSubscriber(), ...); }
};
struct QuietSignal {
    WF_SIGNAL(QuietSignal);
};

TEST_F(Contexts, SignalsDeclaredThroughAnyContextGoToTheOneBus) {
    engine::InstallerRegistry::Register<SignalInstaller<QuietSignal>>("CT::SignalInstaller");
    auto& runtime = Start();
    Load({{"installers", {"CT::SignalInstaller"}}}, "Level");
    // The signal was declared through Level's container, but the bus is fetched from the project,
    // so finding the declaration there shows that no separate bus was made for the scene.
    auto& bus = runtime.Project().Container().Resolve<engine::SignalBus>();
    EXPECT_TRUE(bus.IsDeclared<QuietSignal>());
    // Cleared so that the check for an empty console below concerns only what Fire writes.
    engine::Console::ClearLines();
    EXPECT_EQ(bus.Fire(QuietSignal{}), engine::FireResult::NoSubscribers);
    EXPECT_TRUE(engine::Console::Lines().empty());  // optional subscribers: dropped silently
}

TEST_F(Contexts, DeclaringASignalWithoutABusNamesTheInstaller) {
    engine::InstallerRegistry::Register<SignalInstaller<QuietSignal>>("CT::SignalInstaller");
    // Empty settings replace the default ones, so GameInstaller does not run and no bus is bound
    // in the project.
    Start(json::object());
    Load({{"installers", {"CT::SignalInstaller"}}}, "Level");
    // The exception from DeclareSignal does not leave Load; it ends up in the console, together
    // with the context in which the installer ran.
    EXPECT_TRUE(
        ErrorContains("of context 'Level' failed: DeclareSignal<QuietSignal>: no SignalBus is bound"));
}

/// Plain service bound as an instance and queued, like the game's analytics bridge.
struct Bridge : engine::Injectable {
    Store* store = nullptr;
    void Inject(engine::DiContainer& c) override { store = &c.Resolve<Store>(); }
};
class BridgeInstaller : public engine::Installer {
  public:
    // A member of the installer, so it lives exactly as long as the installer object does.
    Bridge bridge;
    void InstallBindings() override {
        Container().Bind<Store>().AsSingle();
        Container().Bind<Bridge>().FromInstance(bridge);
        // An instance bound from outside was not created by the container, so it is queued to
        // receive its dependencies. Waiting until installing has finished means that Bridge can
        // also depend on types bound after this line.
        Container().QueueForInject(bridge);
    }
};

TEST_F(Contexts, QueuedObjectsAreInjectedWhenInstallingFinishes) {
    engine::InstallerRegistry::Register<BridgeInstaller>("CT::BridgeInstaller");
    auto& runtime = Start({{"installers", {"CT::BridgeInstaller"}}});
    auto& c = runtime.Project().Container();
    // Both sides are resolved after Start has returned, so this shows that the queue was emptied
    // by then and that Bridge holds the same single Store the container hands out.
    EXPECT_EQ(c.Resolve<Bridge>().store, &c.Resolve<Store>());
}

// ---- project settings ---------------------------------------------------------------------------

TEST(ProjectSettings, MalformedSettingsAreRefusedNamingFileAndProblem) {
    struct Case {
        json doc;
        const char* fragment;
    };
    // Each row breaks one rule: the top level must be an object, unknown members are refused, and
    // installers and assets must have the right shape and element types. The fragment is the part
    // of the message that identifies the problem.
    const Case cases[] = {
        {json::array(), "expected an object"},
        {{{"installers", json::array()}, {"extra", 1}}, "unknown member \"extra\""},
        {{{"installers", "Tamsel::GameInstaller"}}, "\"installers\" must be a list"},
        {{{"installers", {1}}}, "installer names must be strings, got 1"},
        {{{"assets", json::array()}}, "\"assets\" must map keys"},
        {{{"assets", {{"GameConfig", 3}}}}, "asset \"GameConfig\" must be a file path, got 3"},
    };
    for (const Case& c : cases) {
        try {
            engine::ProjectSettings::Parse(c.doc, "Settings/ProjectContext.json");
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining rows are still
            // tried after one is wrongly accepted.
            ADD_FAILURE() << "accepted " << c.doc.dump();
        } catch (const engine::LoadError& e) {
            const std::string what = e.what();
            // rfind with position 0 matches only at the start of the string, which makes this a
            // prefix test: the message has to begin with the file name passed to Parse.
            EXPECT_EQ(what.rfind("Settings/ProjectContext.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
        }
    }
}

TEST_F(Contexts, UnknownProjectInstallerIsRefused) {
    try {
        // An unknown installer in the project settings is fatal and throws, whereas the same
        // mistake in a scene file is logged and loading goes on.
        Start({{"installers", {"Tamsel::Missing"}}});
        FAIL() << "expected a LoadError";
    } catch (const engine::LoadError& e) {
        EXPECT_NE(
            std::string(e.what()).find("test/ProjectContext.json: unknown installer \"Tamsel::Missing\""),
            std::string::npos)
            << e.what();
    }
}

TEST_F(Contexts, TheShippedSettingsFileLoads) {
    // Reads the real settings file from the source tree, so an edit that breaks its format fails
    // here. No runtime is started from it.
    EXPECT_NO_THROW(
        engine::ProjectSettings::Load(fs::path(WF_SOURCE_DIR) / "assets/Settings/ProjectContext.json"));
}

class AssetFiles : public ContainerTest {
  protected:
    void SetUp() override {
        ContainerTest::SetUp();
        // The assets path is a setting of the whole process, so the old value is kept to be put
        // back in TearDown.
        saved_ = engine::Paths::AssetsPath();
        // The process id keeps test processes running at the same time from writing to, or
        // deleting, each other's directory.
        dir_ = fs::temp_directory_path() / ("wf_container_assets_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Settings");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(dir_ / "Settings/GameConfig.json") << R"({"gameSettings": {"haptics": true}})";
        // The JSON breaks off after the colon on purpose. Gone.json, which the test also lists, is
        // not written at all, so each of the two ways to fail has its own asset.
        std::ofstream(dir_ / "Settings/Broken.json") << R"({"gameSettings": )";
        engine::Paths::SetAssetsPath(dir_);
    }
    void TearDown() override {
        // The base goes first so that the runtime and the engine are gone before the path is
        // restored and the directory they read from is deleted.
        ContainerTest::TearDown();
        engine::Paths::SetAssetsPath(saved_);
        fs::remove_all(dir_);
    }
    fs::path saved_, dir_;
};

TEST_F(AssetFiles, InstallersReadAssetsByKeyAndBadOnesAreNamed) {
    // Broken and Gone do not hinder the start; their errors appear only when the asset is asked
    // for.
    auto& runtime = Start({{"assets",
                            {{"GameConfig", "Settings/GameConfig.json"},
                             {"Broken", "Settings/Broken.json"},
                             {"Gone", "Settings/Gone.json"}}}});
    engine::Scene& level = Load(LevelScene(), "Level");
    // scene contexts read the project's assets, and get the same parsed document
    const json& config = runtime.ContextOf(level)->Asset("GameConfig");
    EXPECT_EQ(config["gameSettings"]["haptics"], true);
    // Equal addresses show that the file was parsed once and that both contexts share the
    // document.
    EXPECT_EQ(&runtime.Project().Asset("GameConfig"), &config);
    // Returns the text of the LoadError. If nothing is thrown it gives "no error", which matches
    // none of the expected texts, so an absent exception also fails the test.
    auto message = [&](const char* key) {
        try {
            runtime.Project().Asset(key);
        } catch (const engine::LoadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The keys are listed alphabetically and not as written above, because nlohmann::json keeps
    // the members of an object sorted by key.
    EXPECT_NE(message("Missing").find(
                  "test/ProjectContext.json: no asset named \"Missing\" (\"assets\" lists: Broken, "
                  "GameConfig, Gone)"),
              std::string::npos)
        << message("Missing");
    EXPECT_NE(message("Broken").find("Broken.json: asset \"Broken\" is not valid JSON"), std::string::npos);
    EXPECT_NE(message("Gone").find("Gone.json: asset \"Gone\" cannot be opened"), std::string::npos);
}

}  // namespace
}  // namespace ctest
