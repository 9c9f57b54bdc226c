// The level tools on shipped scenes and on broken copies of them: the validator names the
// file, the object and the fault; the map and the solver work on a real level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "level_model.hpp"
#include "map.hpp"
#include "session.hpp"
#include "solve.hpp"
#include "validate.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct LevelToolsTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
        engine::BuildList::Reload();
        dir = fs::temp_directory_path() / ("wispfall-level-tools-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static json Shipped(const std::string& name) {
        std::ifstream in(fs::path(WF_SOURCE_DIR) / "assets/scenes" / (name + ".json"));
        return json::parse(in);
    }
    static json& Child(json& scene, const std::string& parent, const std::string& name) {
        for (auto& o : scene["objects"])
            if (o["name"] == parent)
                for (auto& c : o["children"])
                    if (c["name"] == name) return c;
        throw std::runtime_error("fixture: no " + parent + "/" + name);
    }
    fs::path Write(const json& scene, const std::string& name) const {
        const fs::path f = dir / (name + ".json");
        std::ofstream(f) << scene.dump(1);
        return f;
    }
    // Validates one scene file; the messages on the error stream.
    int Check(const fs::path& file, std::string& errors) const {
        std::ostringstream out, err;
        const int code = wispfall_tools::Validate({file.string()}, out, err);
        errors = err.str();
        return code;
    }
};

}  // namespace

TEST_F(LevelToolsTest, EveryShippedLevelPassesWithTheCountsTheHudShows) {
    std::ostringstream out, err;
    EXPECT_EQ(wispfall_tools::Validate({}, out, err), 0) << err.str();
    const std::size_t n = wispfall_tools::LevelScenes().size();
    EXPECT_EQ(n, 12u);
    EXPECT_NE(out.str().find(std::to_string(n) + " of " + std::to_string(n) + " level(s) valid"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("2.json: ok: 2 ghost(s), 1 key(s), 1 door(s), 0 gem(s), 1 stage(s)"),
              std::string::npos)
        << out.str();
}

TEST_F(LevelToolsTest, BrokenLevelsAreRefusedNamingTheFileTheObjectAndTheFault) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* object;  // "" when the fault is the file's
        const char* message;
    };
    const Case cases[] = {
        {"key behind its door",
         [](json& s) {
             Child(s, "Level", "Key")["position"] = {0, 0, 20};
         },
         "Level/Door", "locked door has no key reachable before it"},
        {"finish walled off",
         [](json& s) {
             for (auto& o : s["objects"])
                 if (o["name"] == "Level")
                     o["children"].push_back({{"name", "Blocker"},
                                              {"template", "Wall"},
                                              {"layer", "Obstacle"},
                                              {"position", {0, 1.5, 30}},
                                              {"scale", {12, 3, 0.5}}});
         },
         "Level/Finish", "finish cannot be reached from the player's start"},
        {"ghost in a wall",
         [](json& s) {
             Child(s, "Ghosts", "Ghost2")["position"] = {5.5, 0, 22};
         },
         "Ghosts/Ghost2", "ghost stands inside a wall"},
        {"ghost beyond the gate",
         [](json& s) {
             Child(s, "Ghosts", "Ghost2")["position"] = {0, 0, 32};
         },
         "Ghosts/Ghost2", "ghost cannot be reached before the gate"},
        {"finish before the gate",
         [](json& s) {
             Child(s, "Level", "Finish")["position"] = {0, 0, 25};
         },
         "Level/Finish", "finish can be reached without passing the gate"},
        {"no camera rig",
         [](json& s) {
             auto& objs = s["objects"];
             for (std::size_t i = 0; i < objs.size(); ++i)
                 if (objs[i]["name"] == "CameraRig") objs.erase(i);
         },
         "", "no camera rig"},
    };
    for (const auto& c : cases) {
        json scene = Shipped("2");
        c.breakIt(scene);
        const fs::path file = Write(scene, "broken");
        std::string errors;
        EXPECT_EQ(Check(file, errors), 1) << c.what;
        const std::string expected = std::string(c.object).empty()
                                         ? file.string() + ": " + c.message
                                         : file.string() + ": object '" + c.object + "': " + c.message;
        EXPECT_NE(errors.find(expected), std::string::npos) << c.what << "\n" << errors;
    }
}

TEST_F(LevelToolsTest, AMalformedSceneIsReportedByTheLoaderAndFails) {
    const fs::path file = dir / "bad.json";
    std::ofstream(file) << R"({"objects": [{"name": "X", "components": [{"type": "No::Such"}]}]})";
    std::string errors;
    EXPECT_EQ(Check(file, errors), 1);
    EXPECT_NE(errors.find(file.string()), std::string::npos) << errors;
}

TEST_F(LevelToolsTest, MapOfALevelWithARunIsAPortraitPng) {
    wispfall_tools::MapOptions o;
    o.scene = "2";
    o.output = dir / "map.png";
    o.script = fs::path(WF_SOURCE_DIR) / "assets/input/level2-win.json";
    std::ostringstream out, err;
    ASSERT_EQ(wispfall_tools::DrawMap(o, out, err), 0) << err.str();
    std::ifstream png(o.output, std::ios::binary);
    unsigned char head[24] = {};
    png.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(head[1], 'P');
    const auto be = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_GT(be(20), be(16)) << "taller than wide: the level runs up the screen";
    EXPECT_NE(out.str().find("with a run of"), std::string::npos);
}

TEST_F(LevelToolsTest, SolverFindsAWinningScriptForLevelOneThatReplaysFromScratch) {
    wispfall_tools::SolveOptions o;
    o.scene = "1";
    o.output = dir / "solved.json";
    o.budget = 3000;
    std::ostringstream log;
    const auto r = wispfall_tools::Solve(o, log);
    ASSERT_TRUE(r.solved) << log.str();
    EXPECT_TRUE(r.verified) << log.str();
    EXPECT_GT(r.rollouts, 0);
    std::ifstream in(o.output);
    std::stringstream text;
    text << in.rdbuf();
    long long frames = 0;
    EXPECT_TRUE(wispfall_tools::PlayToWin("1", text.str(), 3600, frames));
    EXPECT_GT(frames, 60);
}
