// The level manager's keys and its automatic start, on the small level scenes of this folder.
#include <gtest/gtest.h>

#include "Tamsel/LevelManager.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/container.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "support/game_boot.hpp"

using namespace Tamsel;

namespace {
// Uses the same three-level settings as the full cycle tests but without the UI scene, so that
// only the level scene is loaded.
struct LevelKeys : wf::test::GameBoot {
    LevelKeys() : GameBoot("level-keys", "tests/core/assets", 3) {}
    void SetUp() override {
        GameBoot::SetUp();
        config.gameSettings.loadLevelsAutomatically = true;
        config.gameSettings.totalLevels = 3;
        config.gameSettings.repeatFrom = 1;
        config.visualSettings.loadUI = false;
    }
    StorageManager& Store() { return runtime->Project().Container().Resolve<StorageManager>(); }
    std::string Active() { return engine::SceneManager::GetActiveScene()->Name(); }
};
}  // namespace

TEST_F(LevelKeys, KeyNLoadsTheNextSceneInBuildOrderWithoutTouchingTheStoredLevel) {
    Boot("1", R"({"events": [{"frame": 3, "key": "N"}]})");
    eng->Run(5);
    EXPECT_EQ(Active(), "2");
    EXPECT_EQ(Store().CurrentLevel(), 1);
    // The stored level and the signal count together tell this key apart from a real level change,
    // which would alter both.
    EXPECT_EQ(Count("signal", "LevelLoadNextSignal"), 0) << "no level signal: it is a plain scene skip";
}

TEST_F(LevelKeys, TheAutomaticStartFiresAfterATenthOfASecondAndAPressFiresItOnceMore) {
    // "Single" starts by itself; the press comes at 0.5 s.
    config.gameSettings.loadLevelsAutomatically = false;
    Boot("Single", R"({"events": [{"frame": 30, "tap": [540, 960]}]})");
    // Six frames of 1/60 s make 0.1 s, but the delay counts from the first frame, so the signal is
    // not due yet. Two more frames take it past the mark.
    eng->Run(6);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 0);
    eng->Run(2);
    const auto first = engine::Trace::Find("signal", "LevelStartSignal");
    ASSERT_EQ(first.size(), 1u);
    // The timer can only fire on a frame, so the time may be off by one frame length, plus a
    // little for rounding.
    EXPECT_NEAR(first[0]["time"].get<double>(), 0.1, 1.0 / 60 + 1e-6) << "0.1 s after the first frame";
    // This brings the total to 38 frames, past the tap at frame 30. The 30 frames after that show
    // that no third signal follows.
    eng->Run(30);
    const auto both = engine::Trace::Find("signal", "LevelStartSignal");
    ASSERT_EQ(both.size(), 2u) << "the first press still fires it";
    EXPECT_EQ(both[1]["frame"], 30);
    eng->Run(30);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 2);
}
