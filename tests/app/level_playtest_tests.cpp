// The first-time player model on the shipped levels: from level 3 on, each level takes it 15 to
// 45 s until its first win (failed attempts and retries included), averaged over its seeds; and
// a loss is paid for with the retry and a fresh attempt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "playtest.hpp"

namespace fs = std::filesystem;

namespace {

struct PlaytestTest : ::testing::TestWithParam<int> {
    void SetUp() override {
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
        engine::BuildList::Reload();
    }
};

}  // namespace

TEST_P(PlaytestTest, FirstTimePlayerWinsEveryLevelFromLevel3OnIn15To45Seconds) {
    const int level = GetParam();
    wispfall_tools::PlaytestOptions o;
    o.scene = std::to_string(level);
    const auto r = wispfall_tools::Playtest(o);
    ASSERT_EQ(r.runs.size(), o.seeds.size());
    for (const auto& run : r.runs) EXPECT_TRUE(run.won) << "level " << level << ", seed " << run.seed;
    if (level >= 3) {
        EXPECT_GE(r.meanSeconds, 15.0) << "level " << level << " is over too soon for a first-time player";
        EXPECT_LE(r.meanSeconds, 45.0) << "level " << level << " takes a first-time player too long";
    } else {
        EXPECT_LE(r.meanSeconds, 45.0) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaytestTest, ::testing::Range(1, 13),
                         [](const auto& p) { return "Level" + std::to_string(p.param); });

TEST(PlaytestModel, ACarelessClumsyPlayerLosesAndPaysForEachRetry) {
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    engine::BuildList::Reload();
    wispfall_tools::PlaytestOptions o;
    o.scene = "7";
    o.seeds = {1};
    // Every other push of the stick goes 45 degrees off and the nearest cone goes unnoticed:
    // level 7's sentinel and watchers see the player.
    o.misstep = 0.5;
    o.overlook = 1.0;
    o.giveUpSeconds = 60.0;
    const auto r = wispfall_tools::Playtest(o);
    ASSERT_EQ(r.runs.size(), 1u);
    const auto& run = r.runs[0];
    EXPECT_GT(run.attempts, 1) << "stumbling into a cone loses";
    ASSERT_EQ(run.log.size(), static_cast<std::size_t>(run.attempts));
    EXPECT_NE(run.log[0].find("lost"), std::string::npos) << run.log[0];
    // Every lost attempt adds the lose screen and the retry to the time.
    EXPECT_GE(run.seconds, o.retrySeconds * (run.attempts - 1));
    wispfall_tools::PlaytestOptions same = o;
    const auto again = wispfall_tools::Playtest(same);
    EXPECT_DOUBLE_EQ(again.runs[0].seconds, run.seconds) << "a seed plays the same every time";
}
