// The committed input scripts of levels 1 to 3, played headless: each winning script captures
// every ghost and walks through the opened gate into the finish; each losing script is seen,
// loses the source and is touched. They guard the levels against regressions.
#include <fstream>
#include <sstream>

#include "game_fixture.hpp"

namespace {

std::string ReadScript(const std::string& name) {
    std::ifstream in(std::filesystem::path(WF_SOURCE_DIR) / "assets/input" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LevelCase {
    const char* scene;
    int ghosts;
};

class LevelScripts : public GameFixture, public ::testing::WithParamInterface<LevelCase> {};

double TimeOf(const nlohmann::json& line) {
    return line.value("time", line.value("t", 0.0));
}

}  // namespace

TEST_P(LevelScripts, WinningScriptCapturesEveryGhostOpensTheGateAndFinishes) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    std::vector<Wispfall::CurrencyTag*> gems;
    engine::SceneManager::FindObjectsOfType(gems);
    std::vector<Wispfall::LockedDoor*> doors;
    engine::SceneManager::FindObjectsOfType(doors);
    for (int i = 0; i < 60 * 16 && Count("LevelCompleteSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelCompleteSignal"), 1) << "the finish completes the level once";
    EXPECT_EQ(Count("LevelFailSignal"), 0);

    const auto starts = engine::Trace::Find("signal", "GameSignals.GhostCaptureStartSignal");
    const auto completes = engine::Trace::Find("signal", "GameSignals.GhostCaptureCompleteSignal");
    ASSERT_EQ(static_cast<int>(starts.size()), c.ghosts);
    ASSERT_EQ(static_cast<int>(completes.size()), c.ghosts);
    for (int i = 0; i < c.ghosts; ++i) {
        // Each capture completes 1.5 s of game time after it started (within a frame).
        const std::string ghost = starts[static_cast<std::size_t>(i)]["fields"]["Ghost"];
        bool found = false;
        for (const auto& done : completes)
            if (done["fields"]["Ghost"] == ghost) {
                EXPECT_NEAR(TimeOf(done) - TimeOf(starts[static_cast<std::size_t>(i)]), 1.5, 1.0 / 60 + 1e-3)
                    << ghost;
                found = true;
            }
        EXPECT_TRUE(found) << ghost;
    }
    EXPECT_EQ(Store().TotalEntities(), c.ghosts);
    EXPECT_EQ(Store().CurrentEntity(), c.ghosts) << "the counter advanced once per capture";
    const auto all = engine::Trace::Find("signal", "GameSignals.AllGhostsCapturedSignal");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["fields"]["CapturedGhosts"], c.ghosts);
    EXPECT_GT(TimeOf(engine::Trace::Find("signal", "LevelCompleteSignal")[0]), TimeOf(all[0]))
        << "the finish lies behind the gate, which opens only when all ghosts are captured";
    auto* gate = engine::SceneManager::FindObjectOfType<Wispfall::FinalControl>();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->Open());
    EXPECT_EQ(Count("CurrencyAddPopupSignal"), static_cast<int>(gems.size()))
        << "every gem on the path is collected";
    for (auto* door : doors) EXPECT_FALSE(door->Locked()) << "the key picked up on the way opened the door";
    EXPECT_FALSE(engine::Console::Contains("Injection failed"));
}

TEST_P(LevelScripts, LosingScriptIsDetectedLosesTheSourceAndIsTouchedOnce) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-lose.json"));
    auto* player = engine::SceneManager::FindObjectOfType<Wispfall::Player>();
    ASSERT_NE(player, nullptr);
    bool sourceHidden = false;
    for (int i = 0; i < 60 * 10 && Count("LevelFailSignal") == 0; ++i) {
        eng->Step();
        if (Count("GameSignals.PlayerDetectedSignal") > 0 && player->Source() &&
            !player->Source()->gameObject().ActiveSelf())
            sourceHidden = true;
    }
    ASSERT_GE(Count("GameSignals.PlayerDetectedSignal"), 1);
    EXPECT_TRUE(sourceHidden) << "a detection hides the capture source";
    ASSERT_EQ(Count("LevelFailSignal"), 1);
    eng->Run(120);  // the ghost stays on the player: its touch fails the level only once
    EXPECT_EQ(Count("LevelFailSignal"), 1);
    EXPECT_EQ(Count("GameSignals.GhostCaptureStartSignal"), 0);
    EXPECT_EQ(Count("LevelCompleteSignal"), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScripts,
                         ::testing::Values(LevelCase{"1", 1}, LevelCase{"2", 2}, LevelCase{"3", 3}),
                         [](const auto& param) { return std::string("Level") + param.param.scene; });
