// Whole headless runs through the same code the `wispfall` command uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run.hpp"

namespace fs = std::filesystem;

namespace {
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("wispfall-app-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
// The trace of a run, without the analytics clients' lines: those clients are process-wide,
// so a second run in the same process does not initialise them again.
std::vector<nlohmann::json> ReadTrace(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["kind"] != "analytics") lines.push_back(std::move(j));
    }
    return lines;
}
const nlohmann::json* FindLine(const std::vector<nlohmann::json>& lines, const std::string& kind) {
    for (const auto& l : lines)
        if (l["kind"] == kind) return &l;
    return nullptr;
}
wispfall::RunOptions Demo(const fs::path& dir) {
    wispfall::RunOptions o;
    o.scene = "Demo";
    o.dataDir = dir.string();
    o.assetsDir = (fs::path(WF_SOURCE_DIR) / "assets").string();
    o.quiet = true;
    return o;
}
}  // namespace

TEST(HeadlessRuns, DemoRunsToItsEndAndTracesWhatHappened) {
    const fs::path dir = TempDir("demo");
    auto o = Demo(dir);
    o.traceFile = (dir / "trace.jsonl").string();
    EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
    const auto lines = ReadTrace(o.traceFile);
    const nlohmann::json* load = FindLine(lines, "scene_load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ((*load)["name"], "Demo");
    int blinks = 0;
    for (const auto& l : lines) blinks += l["name"] == "blink";
    EXPECT_EQ(blinks, 4);
    const nlohmann::json* unload = FindLine(lines, "scene_unload");
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ((*unload)["frame"], 181) << "the demo quits after its third line, at 3 s";

    // the same run again, from the same (fresh) stored state, gives the same trace; the save
    // lines carry the files' write counters, which go on counting in a reused data folder
    auto again = o;
    again.dataDir = TempDir("demo-again").string();
    again.traceFile = (dir / "trace2.jsonl").string();
    EXPECT_EQ(wispfall::RunHeadless(again), wispfall::kOk);
    EXPECT_EQ(ReadTrace(again.traceFile), lines);
}

TEST(HeadlessRuns, ExitCodesSayHowTheRunEnded) {
    const fs::path dir = TempDir("codes");
    auto until = Demo(dir);
    until.until = "blink";
    EXPECT_EQ(wispfall::RunHeadless(until), wispfall::kOk);
    until.until = "signal:NeverFired";
    until.maxFrames = 30;
    EXPECT_EQ(wispfall::RunHeadless(until), wispfall::kUntilNotSeen);

    auto missing = Demo(dir);
    missing.scene = "NoSuchScene";
    EXPECT_EQ(wispfall::RunHeadless(missing), wispfall::kLoadFailed);
    missing.scene = "99";
    EXPECT_EQ(wispfall::RunHeadless(missing), wispfall::kLoadFailed);

    auto badScript = Demo(dir);
    std::ofstream(dir / "bad.json") << R"({"events": [{"frame": 1, "wiggle": true}]})";
    badScript.inputScript = (dir / "bad.json").string();
    EXPECT_EQ(wispfall::RunHeadless(badScript), wispfall::kBadArguments);

    auto quit = Demo(dir);
    std::ofstream(dir / "quit.json") << R"({"events": [{"frame": 10, "quit": true}]})";
    quit.inputScript = (dir / "quit.json").string();
    quit.traceFile = (dir / "quit.jsonl").string();
    EXPECT_EQ(wispfall::RunHeadless(quit), wispfall::kOk);
    const auto quitLines = ReadTrace(quit.traceFile);
    EXPECT_EQ(FindLine(quitLines, "demo"), nullptr) << "quit at frame 10, before the demo's first event";
    const nlohmann::json* quitUnload = FindLine(quitLines, "scene_unload");
    ASSERT_NE(quitUnload, nullptr);
    EXPECT_EQ((*quitUnload)["frame"], 10);
}

TEST(HeadlessRuns, ASceneCarryingTheAnalyticsComponentsLoads) {
    // Scenes set up for the analytics services keep FBAnalytics and the GameAnalytics client's
    // component on an object; the game must know both types or it refuses the scene.
    const fs::path dir = TempDir("analytics-components");
    const fs::path assets = dir / "assets";
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "build.json") << R"({"scenes": ["Carrier"]})";
    std::ofstream(assets / "scenes" / "Carrier.json") << R"({"objects": [{"name": "Analytics", "components": [
        {"type": "Corvane::Analytics::FBAnalytics"},
        {"type": "Corvane::Analytics::Services::GameAnalyticsComponent"}]}]})";
    auto o = Demo(dir / "data");
    o.assetsDir = assets.string();
    o.scene = "Carrier";
    o.frames = 3;
    EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
}
