// Every level's winning run seen through its camera rig on a portrait phone screen: at sampled
// frames, what the player must reach or dodge next within the route ahead (ghosts still to
// catch, the next key and locked door, the gate, the finish) projects inside the screen and
// below the HUD's top band, whose rectangle comes from the UI scene's own layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "framing.hpp"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Screen {
    int width, height;
};
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

struct FramingTest : ::testing::TestWithParam<std::tuple<int, Screen>> {
    void SetUp() override {
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
        engine::BuildList::Reload();
    }
};

}  // namespace

TEST_P(FramingTest, RouteAheadShowsBelowTheHudBandThroughTheWinningRun) {
    const auto [level, screen] = GetParam();
    wispfall_tools::FramingOptions o;
    o.scene = std::to_string(level);
    o.script = ReadFile(fs::path(WF_SOURCE_DIR) / "assets/input" / ("level" + o.scene + "-win.json"));
    o.width = screen.width;
    o.height = screen.height;
    const auto r = wispfall_tools::CheckFraming(o);
    ASSERT_TRUE(r.won) << "level " << level << ": the winning script did not win";
    ASSERT_GT(r.samples, 10) << "level " << level;
    // The band is the HUD's top strip as laid out for this screen: a seventh of its height or so.
    EXPECT_GT(r.band.height, 0.08f * static_cast<float>(screen.height)) << "level " << level;
    EXPECT_LT(r.band.height, 0.25f * static_cast<float>(screen.height)) << "level " << level;
    for (const auto& i : r.issues)
        ADD_FAILURE() << "level " << level << " at " << screen.width << "x" << screen.height << ", frame "
                      << i.frame << ": " << i.kind << " '" << i.object << "' " << i.what << " at (" << i.px.x
                      << ", " << i.px.y << "), band from y " << r.band.YMin();
}

INSTANTIATE_TEST_SUITE_P(Levels, FramingTest,
                         ::testing::Combine(::testing::Range(1, 13),
                                            ::testing::Values(Screen{540, 960}, Screen{1080, 1920})),
                         [](const auto& p) {
                             return "Level" + std::to_string(std::get<0>(p.param)) + "_" +
                                    std::to_string(std::get<1>(p.param).width);
                         });

// A rig pitched to look steeply down at the player puts the far end of the route
// under the HUD: the check names the level's objects and the frames.
TEST(FramingCheck, FlatCameraHidesTheRouteAheadUnderTheBand) {
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    engine::BuildList::Reload();
    auto scene = nlohmann::json::parse(ReadFile(fs::path(WF_SOURCE_DIR) / "assets/scenes/5.json"));
    for (auto& o : scene["objects"])
        if (o["name"] == "CameraRig")
            for (auto& c : o["children"])
                if (c.contains("rotation")) c["rotation"] = {60, 0, 0};
    const fs::path dir = fs::temp_directory_path() / ("wispfall-framing-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "5.json") << scene.dump(1);
    wispfall_tools::FramingOptions o;
    o.scene = (dir / "5.json").string();
    o.script = ReadFile(fs::path(WF_SOURCE_DIR) / "assets/input/level5-win.json");
    const auto r = wispfall_tools::CheckFraming(o);
    fs::remove_all(dir);
    ASSERT_TRUE(r.won);
    ASSERT_FALSE(r.issues.empty());
    bool gate = false;
    for (const auto& i : r.issues) {
        EXPECT_EQ(i.what, "under the HUD band") << i.object;
        EXPECT_GT(i.frame, 0);
        gate = gate || (i.kind == "gate" && i.object == "Level/Gate");
    }
    EXPECT_TRUE(gate) << "the gate, far ahead for most of the run, is hidden";
    EXPECT_LT(r.worstMargin, 0.0f);
}
