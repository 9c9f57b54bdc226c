// The options page pressed from input scripts in whole headless runs, the way a designer (or a
// black-box check) drives it: the trace and the files show what each press did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/console.hpp"
#include "player/debug_panel.hpp"
#include "run.hpp"

namespace fs = std::filesystem;

namespace {

// The constructor plays one whole run to its end, so a test holds a finished trace and a filled
// data directory as soon as the object exists. The directory lasts as long as the object: read its
// files through Outbox or dir while it is in scope.
struct HeadlessRun {
    fs::path dir;
    std::vector<nlohmann::json> trace;

    HeadlessRun(const std::string& name, const std::string& scene, const std::string& script,
                long long frames) {
        // The process id keeps test processes that run side by side apart, and the removal clears
        // what an aborted run with the same id may have left, which would otherwise show up in
        // Outbox.
        dir = fs::temp_directory_path() / ("wf-debug-run-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The unnamed stream closes at the end of the statement, so the script is flushed to disk
        // before RunHeadless opens it.
        std::ofstream(dir / "script.json") << script;
        wispfall::RunOptions o;
        o.scene = scene;
        o.frames = frames;
        o.dataDir = (dir / "data").string();
        o.assetsDir = (fs::path(WF_SOURCE_DIR) / "assets").string();
        o.inputScript = (dir / "script.json").string();
        o.traceFile = (dir / "trace.jsonl").string();
        o.quiet = true;
        ::testing::internal::CaptureStdout();  // the samples print their lines
        // gtest's ASSERT macros cannot be used in a constructor, so a failed run is recorded here
        // and the test goes on with whatever trace was written.
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
        ::testing::internal::GetCapturedStdout();
        std::ifstream in(dir / "trace.jsonl");
        // Each line must be a JSON document of its own; parse throws on anything else, a blank
        // line included.
        for (std::string line; std::getline(in, line);) trace.push_back(nlohmann::json::parse(line));
    }
    ~HeadlessRun() { fs::remove_all(dir); }

    // Copies the matching lines in the order they were traced. An empty name matches every line of
    // the kind, which is how Logged uses it.
    std::vector<nlohmann::json> Lines(const std::string& kind, const std::string& name = {}) const {
        std::vector<nlohmann::json> out;
        for (const auto& l : trace)
            if (l["kind"] == kind && (name.empty() || l["name"] == name)) out.push_back(l);
        return out;
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : Lines("log"))
            if (l["fields"]["text"] == text) return true;
        return false;
    }
    // A file that was not written gives an empty list, because the first getline fails, so a
    // silent service shows up as a mismatch in the comparison.
    std::vector<nlohmann::json> Outbox(const std::string& file) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / "data" / file);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

}  // namespace

TEST(DebugOptionsRuns, ResettingTheSamplesStoreTwiceLeavesOnlyTheReservedKeys) {
    const HeadlessRun run("samples", "Samples", R"({"events": [
        {"frame": 5, "debug": ["Options", "Framework Lite Utils", "RemoveAllSavedData"]},
        {"frame": 6, "debug": ["Options", "Framework Lite Utils", "RemoveAllSavedData"]}]})",
                          10);
    const auto presses = run.Lines("input", "debug");
    ASSERT_EQ(presses.size(), 2u);
    for (const auto& p : presses) EXPECT_TRUE(p["fields"]["done"]) << p.dump();
    std::vector<long long> resetFrames;
    // Writes before frame 5 are left out so that saves made while the scene starts are not taken
    // for a press. The frames are collected rather than counted, which ties one write to each
    // press: 5 and 6.
    for (const auto& w : run.Lines("save", "written"))
        if (w["fields"]["file"] == "SaveData" && w["fields"]["mode"] == "Force" &&
            w["fields"]["version"] == 0 && w["frame"] >= 5)
            resetFrames.push_back(w["frame"]);
    EXPECT_EQ(resetFrames, (std::vector<long long>{5, 6})) << "each press writes the store afresh";
    EXPECT_FALSE(run.Logged("Save system not found"));

    // The file itself is checked besides the trace; two members in all means that only _v and
    // _timestamp survived.
    std::ifstream in(run.dir / "data" / "SaveData");
    const auto file = nlohmann::json::parse(in);
    EXPECT_EQ(file.size(), 2u) << file.dump();
    EXPECT_EQ(file["_v"], "0");
    EXPECT_TRUE(file.contains("_timestamp"));

    // The scene and its store are gone with the run: the page reaches neither any more.
    engine::Console::ClearLines();
    player::DebugPanel::Press("Options", "Framework Lite Utils", "RemoveAllSavedData");
    EXPECT_TRUE(engine::Console::Contains("Save system not found"));
}

TEST(DebugOptionsRuns, InALevelTheTestEventsReachBothServicesAndTheResetFindsNoStore) {
    const HeadlessRun run("level", "1", R"({"events": [
        {"frame": 3, "debug": ["Options", "Analytics Utils", "SendGameStartEvent"]},
        {"frame": 3, "debug": ["Options", "Analytics Utils", "SendGameCompletedEvent"]},
        {"frame": 3, "debug": ["Options", "Analytics Utils", "SendGameFailedEvent"]},
        {"frame": 3, "debug": ["Options", "Analytics Utils", "SendCustomEvent"]},
        {"frame": 3, "debug": ["Options", "Analytics Utils", "SendCustomEventWithValue"]},
        {"frame": 4, "debug": ["Options", "Framework Lite Utils", "RemoveAllSavedData"]},
        {"frame": 5, "call": {"object": "LevelManager", "method": "Sim_LevelStart"}}]})",
                          6);
    // Five analytics presses and one reset; the LevelManager call is traced under the name call
    // and is not among them.
    EXPECT_EQ(run.Lines("input", "debug").size(), 6u);
    EXPECT_TRUE(run.Logged("Save system not found"));
    const auto starts = run.Lines("signal", "LevelStartSignal");
    ASSERT_EQ(starts.size(), 1u) << "the level manager's test command, called by name";
    EXPECT_EQ(starts[0]["frame"], 5);
    EXPECT_TRUE(run.Lines("input", "call").at(0)["fields"]["done"]);

    std::vector<std::string> facebook;
    for (const auto& l : run.Outbox("analytics-facebook.jsonl"))
        if (l.contains("event")) facebook.push_back(l["event"]);
    EXPECT_EQ(facebook,
              (std::vector<std::string>{"game_started", "game_completed", "game_failed",
                                        "Analytics:TestEvent", "Analytics:TestEvent:Value", "game_started"}))
        << "the test events, then the level's own start";
    std::vector<std::string> gameAnalytics;
    for (const auto& l : run.Outbox("analytics-gameanalytics.jsonl")) {
        // A progression is flattened to status, progression01 and, where present, score, so
        // Complete 0 100 stands beside Fail 0. dump keeps the number's JSON form, which is why the
        // design value below reads 300.0 and the score 100.
        if (l.value("call", "") == "progression")
            gameAnalytics.push_back(l["status"].get<std::string>() + " " +
                                    l["progression01"].get<std::string>() +
                                    (l.contains("score") ? " " + l["score"].dump() : ""));
        if (l.value("call", "") == "design")
            gameAnalytics.push_back(l["event_id"].get<std::string>() +
                                    (l.contains("value") ? " " + l["value"].dump() : ""));
    }
    EXPECT_EQ(gameAnalytics,
              (std::vector<std::string>{"Start 0", "Complete 0 100", "Fail 0", "Analytics:TestEvent",
                                        "Analytics:TestEvent:Value 300.0", "Start 1"}));

    // The project context went with the run: its manager is not reached after it.
    engine::Console::ClearLines();
    player::DebugPanel::Press("Options", "Analytics Utils", "SendGameStartEvent");
    EXPECT_TRUE(engine::Console::Contains("no analytics manager registered"));
}
