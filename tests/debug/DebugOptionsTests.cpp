// The options page: its layout in the panel, the analytics test events, the save store reset
// and the lifetimes of what the page is handed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "AnalyticsTestSupport.hpp"
#include "Corvane/Lite/AntiPattern/ServiceLocator.hpp"
#include "Corvane/Lite/Utils/BuildNumberContainer.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "Tamsel/DebugOptions.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"
#include "engine/trace.hpp"
#include "player/debug_panel.hpp"

namespace fs = std::filesystem;
using Tamsel::DebugOptions;
using Lines = std::vector<std::string>;

namespace {

// The page, the panel, the console and the paths are reached through static calls and outlive each
// test, so SetUp puts them into a known state and TearDown takes out what the test handed in. Each
// test gets a data directory of its own, named by process id and test name, in which SaveFile
// looks for the store.
class DebugOptionsTest : public ::testing::Test {
  protected:
    fs::path data;
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        data = fs::temp_directory_path() / ("wf-debug-options-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
        fs::create_directories(data);
        engine::Paths::SetPersistentDataPath(data);
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
        // The panel is emptied before the page registers, so a test starts with one page however
        // the last one ended. The two null calls then drop a manager or store that an earlier test
        // handed over.
        player::DebugPanel::Clear();
        DebugOptions::OnStartup();
        DebugOptions::AddAnalyticsDependencies(nullptr);
        DebugOptions::AddFrameworkLiteDependencies(nullptr);
        analytics_test::DrainQueue();
    }
    void TearDown() override {
        // Rigs are locals of the test bodies and are gone by now, so the raw manager pointer must
        // not stay with the page.
        DebugOptions::AddAnalyticsDependencies(nullptr);
        player::DebugPanel::Clear();
        fs::remove_all(data);
    }
    // Goes through the panel by title, category and name, as a press from a script does. True does
    // not mean that anything was sent or reset: the buttons return it without a manager or store
    // too.
    static bool Press(const std::string& category, const std::string& name) {
        return player::DebugPanel::Press(DebugOptions::kPageTitle, category, name);
    }
    // Reads the file from disk at each call, so it shows what has been written and not what the
    // store holds in memory. A missing file gives empty text, on which parse throws and fails the
    // test.
    nlohmann::json SaveFile() const {
        std::ifstream in(data / "SaveData");
        std::stringstream s;
        s << in.rdbuf();
        return nlohmann::json::parse(s.str());
    }
};

}  // namespace

TEST_F(DebugOptionsTest, ThePageShowsBothGroupsWithVersionAndBuildBeforeTheReset) {
    EXPECT_EQ(DebugOptions::OnStartup(), DebugOptions::OnStartup()) << "registered once";
    const auto pages = player::DebugPanel::Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, "Options");
    std::vector<std::pair<std::string, Lines>> shown;
    for (const auto& category : pages[0].categories) {
        Lines names;
        for (const auto* option : category.options) names.push_back(option->name);
        shown.emplace_back(category.name, names);
    }
    const std::vector<std::pair<std::string, Lines>> expected = {
        {"Analytics Utils",
         {"SendGameStartEvent", "SendGameCompletedEvent", "SendGameFailedEvent", "SendCustomEvent",
          "SendCustomEventWithValue"}},
        {"Framework Lite Utils", {"VersionNumber", "BuildNumber", "RemoveAllSavedData"}}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(player::DebugPanel::Read("Options", "Framework Lite Utils", "VersionNumber"),
              engine::Paths::ApplicationVersion());
    EXPECT_EQ(player::DebugPanel::Read("Options", "Framework Lite Utils", "BuildNumber"),
              std::to_string(Corvane::Lite::Utils::BuildNumberContainer::Instance().BuildNumber()));

    // The panel lost its pages (a test, a reset): the next start-up puts the page back.
    player::DebugPanel::Clear();
    // Start-up has to notice that the panel no longer has the page, and not rely on having
    // registered it once.
    DebugOptions::OnStartup();
    EXPECT_EQ(player::DebugPanel::Pages().size(), 1u);
}

TEST_F(DebugOptionsTest, AnalyticsButtonsFollowTheManagersQueueAndReachBothServices) {
    analytics_test::Rig rig(analytics_test::Settings(true, true, false));
    DebugOptions::AddAnalyticsDependencies(rig.manager.get());

    // Before initialisation the completed event waits in the queue.
    ASSERT_TRUE(Press("Analytics Utils", "SendGameCompletedEvent"));
    EXPECT_TRUE(rig.journal->calls.empty());
    // Initialisation starts both services first and then plays the waiting event, which is the
    // order the journal is compared in: two start lines, then one line for each service.
    rig.manager->CorvaneInitialize(true, "user");
    EXPECT_EQ(rig.journal->calls, (Lines{"fb.Initialize user", "ga.Instantiate user",
                                         "fb.SendEvent game_completed [level_number=\"0\", score=100f]",
                                         "ga.Progress Complete 0 100"}));

    // The two services' lines spell a missing value differently: SendGameFailedEvent gives
    // score=null in the fb line and a dash in the ga line.
    const std::vector<std::pair<std::string, Lines>> presses = {
        {"SendGameStartEvent", {"fb.SendEvent game_started [level_number=\"0\"]", "ga.Progress Start 0 -"}},
        {"SendGameFailedEvent",
         {"fb.SendEvent game_failed [level_number=\"0\", score=null]", "ga.Progress Fail 0 -"}},
        {"SendCustomEvent", {"fb.SendEvent Analytics:TestEvent null", "ga.Design Analytics:TestEvent -"}},
        {"SendCustomEventWithValue",
         {"fb.SendEvent Analytics:TestEvent:Value [event_value=300f]",
          "ga.Design Analytics:TestEvent:Value 300"}},
    };
    for (const auto& [option, calls] : presses) {
        SCOPED_TRACE(option);
        rig.journal->calls.clear();
        ASSERT_TRUE(Press("Analytics Utils", option));
        EXPECT_EQ(rig.journal->calls, calls);
    }
}

TEST_F(DebugOptionsTest, AnalyticsButtonsWithoutAManagerWarnAndSendNothing) {
    // Initialised before the presses, so that what is pressed arrives in the journal at once and
    // an empty journal later means nothing was sent, not that it is still queued.
    analytics_test::Rig rig(analytics_test::Settings(true, true, false));
    rig.manager->CorvaneInitialize(true, "user");
    rig.journal->calls.clear();
    DebugOptions::AddAnalyticsDependencies(rig.manager.get());
    analytics_test::Rig other(analytics_test::Settings(true, true, false));
    DebugOptions::RemoveAnalyticsDependencies(other.manager.get());  // not the one held: kept
    ASSERT_TRUE(Press("Analytics Utils", "SendCustomEvent"));
    EXPECT_EQ(rig.journal->calls.size(), 2u);

    DebugOptions::RemoveAnalyticsDependencies(rig.manager.get());  // its owner goes
    rig.journal->calls.clear();
    for (const char* option : {"SendGameStartEvent", "SendGameCompletedEvent", "SendGameFailedEvent",
                               "SendCustomEvent", "SendCustomEventWithValue"})
        ASSERT_TRUE(Press("Analytics Utils", option));
    EXPECT_TRUE(rig.journal->calls.empty());
    EXPECT_TRUE(engine::Console::Contains("no analytics manager registered"));
}

TEST_F(DebugOptionsTest, RemoveAllSavedDataFindsTheStoreThroughTheLocatorOnceThenUsesTheStoredOne) {
    auto store = std::make_shared<Corvane::Lite::Utils::SaveSystemJson>("SaveData", false, 1.0f, false);
    store->SetValue("LiteSamples_HeroHealth", 120);
    auto& locator = Corvane::Lite::AntiPattern::ServiceLocator::Instance();
    // RegisterService is called without a type argument, so the type of its argument decides what
    // the store is registered as. The pointer is therefore turned into an ISaveSystem one first,
    // the type that UnregisterService names below.
    std::shared_ptr<Corvane::Lite::Utils::ISaveSystem> asInterface = store;
    locator.RegisterService(asInterface);

    ASSERT_TRUE(Press("Framework Lite Utils", "RemoveAllSavedData"));
    EXPECT_EQ(SaveFile().size(), 2u);
    EXPECT_EQ(SaveFile()["_v"], "0");

    // Out of the locator (only its own registration can be taken out), the page still holds
    // the store it found.
    Corvane::Lite::Utils::SaveSystemJson other("Other", false, 1.0f, false);
    EXPECT_FALSE(locator.UnregisterService<Corvane::Lite::Utils::ISaveSystem>(&other));
    ASSERT_TRUE(locator.UnregisterService<Corvane::Lite::Utils::ISaveSystem>(store.get()));
    // With the store out of the locator, the second press can clear this value only through the
    // reference kept from the first.
    store->SetValue("LiteSamples_Boolean", true);
    ASSERT_TRUE(Press("Framework Lite Utils", "RemoveAllSavedData"));
    EXPECT_FALSE(SaveFile().contains("LiteSamples_Boolean"));
    EXPECT_EQ(SaveFile()["_v"], "0");
    EXPECT_FALSE(engine::Console::Contains("Save system not found"));

    // Its owner drops it: the page never reaches it again and finds none.
    store.reset();
    asInterface.reset();
    ASSERT_TRUE(Press("Framework Lite Utils", "RemoveAllSavedData"));
    EXPECT_TRUE(engine::Console::Contains("Save system not found"));
}

TEST_F(DebugOptionsTest, AStoreHandedInIsUsedWithoutTheLocator) {
    // The store is not registered with the locator here, so the reset can reach it only through
    // the AddFrameworkLiteDependencies call below.
    auto store = std::make_shared<Corvane::Lite::Utils::SaveSystemJson>("SaveData", false, 1.0f, false);
    store->SetValue("k", 1);
    DebugOptions::AddFrameworkLiteDependencies(store);
    ASSERT_TRUE(Press("Framework Lite Utils", "RemoveAllSavedData"));
    EXPECT_FALSE(SaveFile().contains("k"));
    EXPECT_FALSE(engine::Console::Contains("not found"));
}

TEST_F(DebugOptionsTest, PropertyChangedTellsEveryListenerUntilItIsRemoved) {
    Lines heard;
    auto& options = DebugOptions::Current();
    // The object behind Current outlives the test and both listeners capture heard by reference,
    // so each returned id has to be removed before the test ends.
    const int a = options.AddPropertyChanged([&](const std::string& name) { heard.push_back("a:" + name); });
    const int b = options.AddPropertyChanged([&](const std::string& name) { heard.push_back("b:" + name); });
    options.OnPropertyChanged("BuildNumber");
    options.RemovePropertyChanged(a);
    options.OnPropertyChanged("VersionNumber");
    options.RemovePropertyChanged(b);
    EXPECT_EQ(heard, (Lines{"a:BuildNumber", "b:BuildNumber", "b:VersionNumber"}));
}

TEST(TraceProbes, WriteThePoseAndAMaterialPropertyEveryNFramesWhileTheTargetLives) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    // The component types have to be known before LoadFromJson meets their names in the scene, and
    // the material has to be added before the renderer asks for ProbeGlow.
    engine::RegisterEngineComponents();
    engine::RegisterRenderComponents();
    Tamsel::RegisterDebugOptions();
    auto material = std::make_shared<engine::Material>("ProbeGlow");
    material->SetFloat("_Brightness", 0.5f);
    material->SetColor("_Color", {1, 0, 0, 1});
    engine::Materials::Add(material);
    engine::Trace::SetCapture(true);
    engine::Trace::ClearLines();
    // Two probes: one follows Ghost and writes every third frame, the other has no target and a
    // period of 100, far beyond the 13 frames run here, so it writes once.
    engine::SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Ghost", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2], "components": [
            {"type": "Engine::MeshRenderer", "fields": {"materials": ["ProbeGlow"]}}]},
        {"name": "Probes", "components": [
            {"type": "Tamsel::TraceProbe", "fields": {"target": {"ref": "Ghost"}, "every": 3, "materialProperty": "_Brightness"}},
            {"type": "Tamsel::TraceProbe", "fields": {"every": 100, "materialProperty": "_Nothing"}}]}]})"),
                                       "Probed");
    auto* ghost = engine::SceneManager::FindObjectOfType<engine::MeshRenderer>();
    ASSERT_NE(ghost, nullptr);
    // Frames 1 to 3 give the line of frame 1. The brightness then changes in time for frames 4 and
    // 7, and Ghost is destroyed before the last six frames, in which 10 and 13 would have been
    // due.
    eng.Run(3);
    ghost->GetMaterial()->SetFloat("_Brightness", 3.0f);  // what a capture's glow does
    eng.Run(4);
    engine::Destroy(&ghost->gameObject());
    eng.Run(6);

    const auto lines = engine::Trace::Find("probe", "Ghost");
    std::vector<long long> frames;
    for (const auto& l : lines) frames.push_back(l["frame"]);
    EXPECT_EQ(frames, (std::vector<long long>{1, 4, 7})) << "every third frame until it is destroyed";
    ASSERT_EQ(lines.size(), 3u);
    const auto& first = lines[0]["fields"];
    EXPECT_EQ(first["position"], nlohmann::json::parse("[1.0, 2.0, 3.0]"));
    // The rotation goes through a quaternion on its way from degrees and back, so it is compared
    // with a tolerance, while position and scale must match exactly.
    EXPECT_NEAR(first["rotation"][1].get<double>(), 90.0, 1e-3);
    EXPECT_EQ(first["scale"], nlohmann::json::parse("[2.0, 2.0, 2.0]"));
    EXPECT_EQ(first["property"]["name"], "_Brightness");
    EXPECT_EQ(first["property"]["value"], 0.5);
    EXPECT_EQ(lines[1]["fields"]["property"]["value"], 3.0) << "the renderer's own material as drawn";

    const auto own = engine::Trace::Find("probe", "Probes");
    ASSERT_EQ(own.size(), 1u) << "no target: the probe's own object";
    EXPECT_TRUE(own[0]["fields"]["property"]["value"].is_null()) << "no renderer, no such property";
    engine::Trace::Close();
}
