// The level cycle end to end: level scenes with the real installers, the project context,
// the progress store in a fresh data directory, and the analytics outboxes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Tamsel/LevelManager.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/prefs.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "support/game_boot.hpp"

using namespace Tamsel;

namespace {
// Settles the configuration for a three-level game that repeats from level 1. Tests that need
// other settings overwrite config before they call Boot.
struct LevelFlow : wf::test::GameBoot {
    LevelFlow() : GameBoot("flow", "tests/core/assets", 7) {}

    void SetUp() override {
        GameBoot::SetUp();
        config.gameSettings.useAnalytics = true;
        config.gameSettings.loadLevelsAutomatically = true;
        config.gameSettings.totalLevels = 3;
        config.gameSettings.repeatFrom = 1;
    }
    // Trace lines are kept in the order they were written, so neighbours in this list are signals
    // that fired one after the other.
    static std::vector<std::string> SignalNames() {
        std::vector<std::string> names;
        for (const auto& l : engine::Trace::Lines())
            if (l["kind"] == "signal") names.push_back(l["name"]);
        return names;
    }
    // Looked up anew on each call, because loading a scene destroys the old manager and a stored
    // pointer would dangle.
    LevelManager* Manager() { return engine::SceneManager::FindObjectOfType<LevelManager>(); }
    StorageManager& Store() { return runtime->Project().Container().Resolve<StorageManager>(); }
    // A file that cannot be opened yields an empty string, so a test that looks for the absence of
    // a text also passes when no outbox was written.
    std::string Outbox(const std::string& file) {
        std::ifstream in(root / "data" / file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};
}  // namespace

TEST_F(LevelFlow, FirstPressStartsTheLevelAndReportsItToBothServices) {
    // The tap is set for frame 5. The first run of three frames ends before it and the second run
    // covers it, which is why the start signal count goes from 0 to 1 between them.
    Boot("1", R"({"events": [{"frame": 5, "tap": [540, 960]}]})");
    EXPECT_EQ(Store().CurrentLevel(), 1) << "a fresh install reads level 1";
    eng->Run(3);
    ASSERT_NE(engine::SceneManager::GetSceneByName("UI"), nullptr)
        << "the UI scene comes up beside the level";
    const auto names = SignalNames();
    // The two entries right after the load signal are checked by position, so another signal fired
    // in between would fail the test, not only a swapped order.
    const auto load = std::find(names.begin(), names.end(), "LevelLoadSignal");
    ASSERT_NE(load, names.end());
    EXPECT_EQ(*(load + 1), "ScoreUpdateSignal") << "the game manager resets the score first";
    EXPECT_EQ(*(load + 2), "CurrencyUpdateSignal");
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 0);
    eng->Run(3);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1);
    EXPECT_EQ(Manager()->State(), GameState::Running);
    EXPECT_TRUE(engine::Console::Contains("GameManager: Level Started"));
    eng->Run(5);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1) << "the routine fires once per scene";
    EXPECT_NE(Outbox("analytics-gameanalytics.jsonl").find("\"1\""), std::string::npos)
        << Outbox("analytics-gameanalytics.jsonl");
    EXPECT_NE(Outbox("analytics-facebook.jsonl").find("game_started"), std::string::npos)
        << Outbox("analytics-facebook.jsonl");
}

TEST_F(LevelFlow, CompletionPaysTheScoreAndTheNextLevelLoads) {
    Boot("1");
    eng->Run(2);
    // The balance starts at 100 so that adding can be told from overwriting: completing the level
    // with a score of 40 must give 140. The sum is read from Prefs directly, which shows that it
    // was stored under its key.
    Store().SetCurrency(100);
    Manager()->Sim_IncreaseScore(40);
    Manager()->Sim_LevelComplete();
    EXPECT_EQ(engine::Prefs::GetInt("CURRENCYKEY"), 140);
    EXPECT_EQ(Manager()->State(), GameState::Complete);
    // key E asks for the next level: the loader stores 2 and loads scene 2
    input = nullptr;
    // Two frames have already run, so an event at frame 4 falls inside the next run of three.
    eng->SetInputSource(engine::ScriptedInput::Parse(R"({"events": [{"frame": 4, "key": "E"}]})", "keys"));
    eng->Run(3);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "2");
    EXPECT_EQ(Store().CurrentLevel(), 2);
    EXPECT_TRUE(engine::Console::Contains("LoadNextLevel"));
}

TEST_F(LevelFlow, PastTheLastLevelScenesComeFromTheRepeatRange) {
    // With 3 levels and a repeat start of 2, only scenes 2 and 3 may be chosen once the stored
    // level goes past 3.
    config.gameSettings.totalLevels = 3;
    config.gameSettings.repeatFrom = 2;
    Boot("3");
    Store().SetCurrentLevel(3);
    std::set<std::string> seen;
    // The stored level starts at 3 and rises by one per load, so the first pass expects 4 and the
    // twelfth expects 15, although the scene shown is only ever 2 or 3.
    for (int i = 0; i < 12; ++i) {
        eng->Run(2);
        Manager()->Sim_LoadNextLevel();
        eng->Run(2);
        const std::string scene = engine::SceneManager::GetActiveScene()->Name();
        EXPECT_TRUE(scene == "2" || scene == "3") << scene;
        seen.insert(scene);
        EXPECT_EQ(Store().CurrentLevel(), 4 + i) << "the stored number keeps counting";
    }
    // If one draw were made and then reused, the set would end up with a single name.
    EXPECT_EQ(seen.size(), 2u) << "a fresh draw at every load";

    // key R restarts the same scene and keeps the stored level
    const std::string before = engine::SceneManager::GetActiveScene()->Name();
    const int level = Store().CurrentLevel();
    // The scene name stays the same on a restart, so it cannot prove a reload. This reference
    // turns false once the manager it points to is destroyed, and that does.
    engine::Ref<LevelManager> old(Manager());
    // Event frames count from the start of the run, and the loop above has used up many of them,
    // so the key press is placed relative to the current frame.
    eng->SetInputSource(engine::ScriptedInput::Parse(
        R"({"events": [{"frame": )" + std::to_string(engine::Time::FrameCount() + 1) + R"(, "key": "R"}]})",
        "r"));
    eng->Run(3);
    EXPECT_FALSE(old) << "the scene was loaded anew";
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), before);
    EXPECT_EQ(Store().CurrentLevel(), level);
}

TEST_F(LevelFlow, OneSceneLayoutReloadsTheSameSceneAndCountsUp) {
    // This switches off the numbered scenes, so asking for the next level has to reload the active
    // scene while the stored level still goes from 1 to 2.
    config.gameSettings.loadLevelsAutomatically = false;
    config.visualSettings.loadUI = false;
    Boot("Single");
    eng->Run(3);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("UI"), nullptr) << "loadUI false loads no UI scene";
    eng->Run(6);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1)
        << "the automatic start fires 0.1 s after the first frame";
    Manager()->Sim_LoadNextLevel();
    eng->Run(2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Single");
    EXPECT_EQ(Store().CurrentLevel(), 2) << "the level manager counts up, the loader does nothing";
    EXPECT_FALSE(engine::Console::Contains("LoadNextLevel"));
}

TEST_F(LevelFlow, AnalyticsSwitchedOffStillPaysTheBalance) {
    config.gameSettings.useAnalytics = false;
    // The tap at frame 2 lies within the four frames run below, so the level has been started
    // before it is scored and completed.
    Boot("1", R"({"events": [{"frame": 2, "tap": [10, 10]}]})");
    eng->Run(4);
    Manager()->Sim_IncreaseScore(5);
    Manager()->Sim_LevelComplete();
    // The store begins empty, so the balance equals the level score of 5. Paying out must not
    // depend on the analytics switch.
    EXPECT_EQ(Store().Currency(), 5);
    EXPECT_EQ(Outbox("analytics-gameanalytics.jsonl").find("Complete"), std::string::npos);
}
