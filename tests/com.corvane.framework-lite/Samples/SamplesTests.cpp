// The framework samples in a running engine with the container: the lines each writes, in
// order, the factory products under their group object, the save file, the template
// installers and the analytics test events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Corvane/Analytics/Samples/AnalyticsSamples.hpp"
#include "Corvane/GameName/Installers.hpp"
#include "Corvane/Lite/Samples/Logging.hpp"
#include "Corvane/Lite/Samples/SampleSceneInstaller.hpp"
#include "Corvane/Lite/Samples/SampleUsers.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "Corvane/Samples/RegisterSampleTypes.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace {
using nlohmann::json;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// With no fields given, the "fields" key is left out altogether instead of being written as null.
// A test can still add it to the finished scene later.
json Comp(const char* type, json fields = nullptr) {
    json c = {{"type", type}};
    if (!fields.is_null()) c["fields"] = std::move(fields);
    return c;
}
json Object(const char* name, json components) {
    return {{"name", name}, {"components", std::move(components)}};
}

// The samples scene's installers followed by the given sample objects.
json SampleScene(json objects) {
    // The installers' object has to stay first and keep this component order:
    // SceneInstallerCanBindTheStandardOutputLogger reaches the sample installer as objects[0],
    // components[2].
    json all = json::array({Object("SceneContext", {Comp("Corvane::GameName::GameInstaller"),
                                                    Comp("Corvane::GameName::AnalyticsInstaller"),
                                                    Comp("Corvane::Lite::Samples::SampleSceneInstaller")})});
    for (auto& o : objects) all.push_back(std::move(o));
    return {{"objects", std::move(all)}};
}

// Runs a whole engine per test against its own data directory, with the project's real assets. A
// test calls Load once, steps the engine, and then compares what Take returns with the expected
// lines.
class Samples : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir_ =
            fs::temp_directory_path() / ("wf-samples-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id would bring its SaveData along
        // and change what the samples read.
        fs::remove_all(dataDir_);
        fs::create_directories(dataDir_);
        engine::Paths::SetPersistentDataPath(dataDir_);
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
        // The settings instance is static, so one cached by an earlier test would otherwise carry
        // over into this one.
        Corvane::Analytics::AnalyticsSettings::ClearInstance();
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        // Scene and project JSON name their components and installers by string, so the types have
        // to be registered before Load parses them.
        engine::RegisterContainerInstallers();
        Corvane::Samples::RegisterSampleTypes();
        engine_ = std::make_unique<engine::Engine>();
        // As in the game's frame loop: timers and main-thread work run with the tweens.
        engine_->AddHook(engine::FrameStage::Animate, [] {
            engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        });
        // The engine reports focus and pause to its listeners; passing them on to AppEvents is
        // what makes them reach the reactive sample. The hook above does the same for time.
        engine_->AddFocusListener([](bool f) { engine::rx::AppEvents::PushFocus(f); });
        engine_->AddPauseListener([](bool p) { engine::rx::AppEvents::PushPause(p); });
    }
    void TearDown() override {
        // The runtime goes before the engine it was set up on, and both are gone before the
        // directory they may write to is deleted.
        runtime_.reset();
        engine_.reset();
        fs::remove_all(dataDir_);
    }
    // The container runtime has to exist before the scene is loaded, since the scene's context and
    // installers work through it. By default the project context has no installers, so whatever a
    // test resolves was bound by the scene.
    engine::Scene& Load(const json& scene, const json& project = {{"installers", json::array()}}) {
        runtime_ = std::make_unique<engine::ContainerRuntime>(
            engine::ProjectSettings::Parse(project, "test/ProjectContext.json"));
        return engine::SceneManager::LoadFromJson(scene, "Samples", engine::LoadSceneMode::Single);
    }
    // Console lines since the last call (the samples log through EngineLog by default).
    static Lines Take() {
        // Reading also clears the console, so each call returns the lines logged since the one
        // before and a test can check its phases separately.
        Lines out;
        for (const auto& l : engine::Console::Lines()) out.push_back(l.text);
        engine::Console::ClearLines();
        return out;
    }
    template <class T>
    static T* On(engine::Scene& scene, const std::string& path) {
        // Gives null both when the object is missing and when it lacks the component, so callers
        // assert on the result where a null would be dereferenced.
        engine::GameObject* o = scene.Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    fs::path dataDir_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::ContainerRuntime> runtime_;
};

TEST_F(Samples, SaveStoreSampleWritesReadsAndRemovesTheBoolean) {
    engine::Scene& scene =
        Load(SampleScene({Object("User", {Comp("Corvane::Lite::Samples::SampleSaveSystemUser")})}));
    // One step is enough for the sample to run through its whole sequence: save, read back, remove
    // and check.
    engine_->Step();
    EXPECT_EQ(Take(), (Lines{"[SampleSaveSystemUser]: Logger is working/bind correctly",
                             "[SampleSaveSystemUser]: Sample boolean saved:True",
                             "[SampleSaveSystemUser]: Sample boolean get: True",
                             "[SampleSaveSystemUser]: Sample boolean is saved: False"}));
    // Both writes were forced, so the file on disk already lacks the removed key; no digest.
    std::ifstream in(dataDir_ / "SaveData");
    ASSERT_TRUE(in) << "SaveData was not written";
    const json saved = json::parse(in);
    EXPECT_FALSE(saved.contains("LiteSamples_Boolean"));
    // The save is written without its companion hash file under the settings used here.
    EXPECT_FALSE(fs::exists(dataDir_ / "SaveData_hash"));
    auto* installer = On<Corvane::GameName::GameInstaller>(scene, "SceneContext");
    ASSERT_NE(installer, nullptr);
    // Addresses are compared, because the container must hand out the very store the installer
    // made, not an equal second one. The broker has to be the default instance for the same
    // reason: events published there must reach the samples.
    EXPECT_EQ(&runtime_->ContextOf(scene)->Container().Resolve<Corvane::Lite::Utils::ISaveSystem>(),
              installer->SaveSystem());
    EXPECT_EQ(&runtime_->ContextOf(scene)->Container().Resolve<engine::rx::MessageBroker>(),
              &engine::rx::MessageBroker::Default());
}

// Checks both sides of the factories: the products in the scene and the health that passes from
// one hero to the next through the store.
TEST_F(Samples, FactoriesSampleMakesMonstersUnderEnemiesAndHeroesThatKeepHealth) {
    // A stored health is read back and added to; two users make two monsters in one group.
    std::ofstream(dataDir_ / "SaveData") << R"({"LiteSamples_HeroHealth":"30"})";
    engine::Scene& scene =
        Load(SampleScene({Object("A", {Comp("Corvane::Lite::Samples::SampleFactoriesUser")}),
                          Object("B", {Comp("Corvane::Lite::Samples::SampleFactoriesUser")})}));
    engine_->Step();
    const Lines once = {"[SampleSpawnableSceneMonster]: Scene monster hits",
                        "[SampleSpawnableSceneMonster]: Scene monster heals: 50", "Hero hits",
                        "Hero heals at speed: 5"};
    // Each user adds 20 to the health. The stored 30 becomes 50 for A, and B goes on from 50 to
    // reach 70, which shows that the two share one store.
    Lines expected = once;
    expected.push_back("Hero Current health: 50");
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back("Hero Current health: 70");
    EXPECT_EQ(Take(), expected);

    engine::GameObject* enemies = scene.Find("Enemies");
    ASSERT_NE(enemies, nullptr);
    // Two users must not create two groups, so both monsters are expected under the single Enemies
    // object. The assert also guards the GetChild calls below.
    ASSERT_EQ(enemies->transform().ChildCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        engine::GameObject& monster = enemies->transform().GetChild(i)->gameObject();
        EXPECT_TRUE(monster.ActiveSelf());
        EXPECT_NE(monster.GetComponent<Corvane::Lite::Samples::SampleSpawnableSceneMonster>(), nullptr);
    }
    auto& store = runtime_->ContextOf(scene)->Container().Resolve<Corvane::Lite::Utils::ISaveSystem>();
    // Asked of the store rather than the file, as a normal save can stay in memory during the
    // cooldown.
    EXPECT_EQ(store.GetValue<int>("LiteSamples_HeroHealth", 0), 70);
}

// Follows one component through its first frame, its timers, application events and destruction.
// The steps build on each other, because each Take drops the lines of the phase before.
TEST_F(Samples, ReactiveSampleLinesInOrderUntilTheComponentGoes) {
    engine::Scene& scene =
        Load(SampleScene({Object("User", {Comp("Corvane::Lite::Samples::SampleReactiveUser")})}));
    engine_->Step();
    EXPECT_EQ(Take(), (Lines{"[SampleReactiveUser]: SampleEvent2 received: 1000 asdfg",
                             "[SampleReactiveUser]: onReactiveEvent: 5",
                             "[SampleReactiveUser]: onReactiveEvent2 raised"}));

    // A line every tenth frame; at 1 s (frame 60) each of the three timer tests (Test2 was
    // received twice), then the worker's result on the main thread, however fast frames run.
    engine_->Run(69);
    Lines expected;
    // Frame 1 was the Step above, so 69 more end on frame 70. The lines for 10 to 50 come before
    // the first tick, while those for 60 and 70 come after it, since the timers run earlier in a
    // frame than the sample's own frame line.
    for (int f = 10; f <= 50; f += 10) expected.push_back("[SampleReactiveUser]: Frame " + std::to_string(f));
    expected.insert(
        expected.end(),
        {"[SampleReactiveUser]: Interval: Test1 every 1 s", "[SampleReactiveUser]: Interval: Test2 every 1 s",
         "[SampleReactiveUser]: Interval: Test2 every 1 s",
         "[SampleReactiveUser]: Worker thread finished with 10, logged on the main thread",
         "[SampleReactiveUser]: Frame 60", "[SampleReactiveUser]: Frame 70"});
    EXPECT_EQ(Take(), expected);

    // No Step follows, so the lines have to be written during these calls and not on the next
    // frame.
    engine_->SendApplicationPause(true);
    engine_->SendApplicationFocus(false);
    EXPECT_EQ(Take(), (Lines{"[SampleReactiveUser]: Application pause: True",
                             "[SampleReactiveUser]: Application focus: False"}));

    // The one-shot timers fire once, at 3 s; the intervals go on.
    while (engine::Time::GameTime() < 3.5) engine_->Step();
    // Game time stops just past 3.5 s, after the one-shots at 3 s and before the interval tick at
    // 4 s. Each of the three timer tests has one one-shot, which gives 3. The intervals tick at 2
    // s and 3 s, three lines each time, which gives 6; the tick at 1 s was already taken.
    int once = 0, every = 0;
    for (const auto& line : Take()) {
        once += line.find("after 3 s") != std::string::npos;
        every += line.find("every 1 s") != std::string::npos;
    }
    EXPECT_EQ(once, 3);
    EXPECT_EQ(every, 6);

    engine::Destroy(scene.Find("User"));
    // Destruction completes during this step. The Take after it throws away whatever was logged up
    // to that point, so that the last check sees new lines alone.
    engine_->Step();
    Take();
    // Two seconds of frames would bring two interval ticks and a dozen frame lines if a timer or
    // frame subscription were still alive. The publish and the focus change then probe the message
    // and application subscriptions.
    engine_->Run(120);
    engine::rx::MessageBroker::Default().Publish(Corvane::Lite::Samples::SampleEvents::Test1);
    engine_->SendApplicationFocus(true);
    EXPECT_EQ(Take(), Lines{}) << "a destroyed sample still listens";
}

// Covers the logger with a stream passed in and the default one, which must go to standard output.
TEST(SampleLoggers, ConsoleLogWritesOneLinePerMessage) {
    std::ostringstream out;
    Corvane::Lite::Samples::ConsoleLog log(out);
    log.Log("first");
    log.Log("second line");
    EXPECT_EQ(out.str(), "first\nsecond line\n");

    ::testing::internal::CaptureStdout();
    Corvane::Lite::Samples::ConsoleLog().Log("to standard output");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to standard output\n");
}

TEST(SampleSpawnables, PlainMonsterLogsItsHitAndHeal) {
    // Stands in for the container's logger. The text is copied into a string, because the view
    // need not outlive the call.
    struct Recorder final : Corvane::Lite::Samples::ILogger {
        Lines lines;
        void Log(std::string_view m) override { lines.emplace_back(m); }
    } recorder;
    Corvane::Lite::Samples::SpawnableMonster monster;
    // Without a container nobody injects the logger, so Construct has to be called by hand before
    // Hit and Heal use it.
    monster.Construct(recorder);
    monster.Hit();
    monster.Heal(7);
    EXPECT_EQ(recorder.lines, (Lines{"Monster hits", "Monster heals: 7"}));
}

TEST_F(Samples, SceneInstallerCanBindTheStandardOutputLogger) {
    json scene = SampleScene({Object("User", {Comp("Corvane::Lite::Samples::SampleSaveSystemUser")})});
    // Index 2 is the sample scene installer in the list SampleScene builds. Comp left "fields"
    // out, so this assignment adds the key.
    scene["objects"][0]["components"][2]["fields"] = {{"_useConsoleLog", true}};
    ::testing::internal::CaptureStdout();
    // Loading comes after the capture has begun, so lines written while the scene is being set up
    // are caught as well.
    Load(scene);
    engine_->Step();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Position 0 means the output starts with this line; the sample's other lines may follow it.
    EXPECT_EQ(out.find("[SampleSaveSystemUser]: Logger is working/bind correctly\n"), 0u) << out;
    EXPECT_TRUE(Take().empty()) << "lines went to the console as well";
}

// Follows each test button from its call to the manager's event streams, and then checks that the
// shared manager goes away with the scene.
TEST_F(Samples, AnalyticsInstallerMakesOneManagerAndTheTestEventsReachIt) {
    engine::Scene& scene =
        Load(SampleScene({Object("Buttons", {Comp("Corvane::Analytics::Samples::SendTestEvents")})}));
    auto* installer = On<Corvane::GameName::AnalyticsInstaller>(scene, "SceneContext");
    ASSERT_NE(installer, nullptr);
    ASSERT_NE(installer->Manager(), nullptr) << "no parent binds a manager, so the scene makes one";
    EXPECT_TRUE(installer->Manager()->ProvidersInitialized());
    EXPECT_TRUE(fs::exists(dataDir_ / "Analytics")) << "the user identifier was not kept";

    // Declared ahead of the subscriptions, whose callbacks hold it by reference, so it outlives
    // their handles.
    Lines seen;
    auto started = installer->Manager()->GameStartedEvents().Subscribe(
        [&](const std::string& l) { seen.push_back("start " + l); });
    auto finished = installer->Manager()->GameFinishedEvents().Subscribe([&](const auto& e) {
        // A missing score would show as -1.000000, which keeps it apart from a real score of 0.
        // to_string prints six decimals, hence 0.000000 in the expected lines.
        seen.push_back((e.completed ? "complete " : "fail ") + e.levelNumber + " " +
                       std::to_string(e.score.value_or(-1)));
    });
    auto custom = installer->Manager()->CustomEvents().Subscribe(
        [&](const auto& n) { seen.push_back(n.value_or("null")); });
    auto valued = installer->Manager()->CustomValueEvents().Subscribe([&](const auto& e) {
        seen.push_back(e.eventName.value_or("null") + " " + std::to_string(e.eventValue));
    });
    auto* buttons = On<Corvane::Analytics::Samples::SendTestEvents>(scene, "Buttons");
    // The callbacks run inside these calls, so the order in seen is the order of the calls and no
    // engine step is needed.
    buttons->SendGameStartEvent();
    buttons->SendGameCompletedEvent();
    buttons->SendGameFailedEvent();
    buttons->SendCustomEvent();
    buttons->SendCustomEventWithValue();
    EXPECT_EQ(seen, (Lines{"start 0", "complete 0 0.000000", "fail 0 0.000000", "Analytics:TestEvent",
                           "Analytics:TestEvent:Value 300.000000"}));

    // The shared field is forgotten with the scene that gave it.
    EXPECT_EQ(Corvane::Analytics::Samples::SendTestEvents::SharedManager(), installer->Manager());
    // Loading in Single mode replaces the samples scene, and the installer with it, so the
    // installer pointer must not be used after this line.
    engine::SceneManager::LoadFromJson({{"objects", json::array()}}, "Empty", engine::LoadSceneMode::Single);
    EXPECT_EQ(Corvane::Analytics::Samples::SendTestEvents::SharedManager(), nullptr);
}

TEST_F(Samples, AnalyticsInstallerLeavesAManagerAParentAlreadyBinds) {
    // The project context plays the game's installer: it already binds a manager.
    engine::InstallerRegistry::Register<Corvane::GameName::AnalyticsInstaller>("Test::ProjectAnalytics");
    // The project settings name the installer by string, so it is registered under its test name
    // before Load parses them.
    engine::Scene& scene =
        Load(SampleScene({Object("Buttons", {Comp("Corvane::Analytics::Samples::SendTestEvents")})}),
             {{"installers", {"Test::ProjectAnalytics"}}});
    auto& project = runtime_->Project().Container().Resolve<Corvane::Analytics::AnalyticsManager>();
    auto* installer = On<Corvane::GameName::AnalyticsInstaller>(scene, "SceneContext");
    ASSERT_NE(installer, nullptr);
    // The scene's installer found the parent's binding and made no manager of its own; a second
    // one would split the events between two objects.
    EXPECT_EQ(installer->Manager(), nullptr);
    // The scene container has no binding of its own here, so resolving falls through to the
    // project container and returns the same object.
    EXPECT_EQ(&runtime_->ContextOf(scene)->Container().Resolve<Corvane::Analytics::AnalyticsManager>(),
              &project);
    EXPECT_EQ(Corvane::Analytics::Samples::SendTestEvents::SharedManager(), &project);
}

}  // namespace
