// Whole headless runs through the same code the `wispfall` command uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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

    // the same run again gives the same trace
    auto again = o;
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

namespace {
// A copy of the game's assets in a fresh folder, so one file can be broken per case.
fs::path CopyOfAssets(const fs::path& dir) {
    const fs::path copy = dir / "assets";
    fs::remove_all(copy);
    fs::copy(fs::path(WF_SOURCE_DIR) / "assets", copy, fs::copy_options::recursive);
    return copy;
}
struct BrokenRun {
    int code;
    std::string err;
};
BrokenRun RunLevelWith(const fs::path& dir, const fs::path& assets) {
    wispfall::RunOptions o;
    o.scene = "1";
    o.frames = 20;
    o.dataDir = (dir / "data").string();
    o.assetsDir = assets.string();
    o.quiet = true;
    ::testing::internal::CaptureStderr();
    const int code = wispfall::RunHeadless(o);
    return {code, ::testing::internal::GetCapturedStderr()};
}
}  // namespace

TEST(HeadlessRuns, ABadSceneLoadedWhileTheGameRunsStopsTheRunNamingTheFile) {
    const fs::path dir = TempDir("bad-ui");
    const fs::path assets = CopyOfAssets(dir);
    // The UI scene is loaded by the level on its first frame, not at start-up.
    for (const std::string doc :
         {R"({"objects": [{"name": 5}]})", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})",
          R"({"objects": [{"name": "A", "layer": 4294967296}]})"}) {
        SCOPED_TRACE(doc);
        std::ofstream(assets / "scenes" / "UI.json", std::ios::trunc) << doc;
        const BrokenRun run = RunLevelWith(dir, assets);
        EXPECT_EQ(run.code, wispfall::kLoadFailed);
        EXPECT_NE(run.err.find((assets / "scenes" / "UI.json").string()), std::string::npos) << run.err;
    }
    fs::remove_all(dir);
}

TEST(HeadlessRuns, AFailedInstallerStopsTheRunWithItsErrorNamingTheAsset) {
    const fs::path dir = TempDir("bad-config");
    const fs::path assets = CopyOfAssets(dir);
    const fs::path config = assets / "Settings" / "GameConfig.json";
    std::string good;
    {
        std::ifstream in(config);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* label;
        std::optional<std::string> text;  // nullopt: the file is missing
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "cannot be opened"},
        {"malformed", "{\"gameSettings\": ", "not valid JSON"},
        {"unknown member", R"({"gameSettingz": {}})", "unknown field \"gameSettingz\""},
        {"string for an int", R"({"gameSettings": {"totalLevels": "3"}})", "totalLevels"},
        {"number beyond a double", R"({"gameSettings": {"totalLevels": 1e1100}})", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(config);
        if (c.text) std::ofstream(config) << *c.text;
        const BrokenRun run = RunLevelWith(dir, assets);
        EXPECT_EQ(run.code, wispfall::kLoadFailed);
        EXPECT_NE(run.err.find("Tamsel::GameInstaller"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(config.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    }
    std::ofstream(config, std::ios::trunc) << good;
    EXPECT_EQ(RunLevelWith(dir, assets).code, wispfall::kOk);
    fs::remove_all(dir);
}

TEST(HeadlessRuns, InputScriptsWithNumbersBeyondADoubleAreRefused) {
    const fs::path dir = TempDir("script-overflow");
    auto o = Demo(dir);
    for (const std::string doc : {R"({"events": [{"frame": 1e1100, "quit": true}]})",
                                  R"({"events": [{"frame": 1, "tap": [1e300, 0]}]})"}) {
        std::ofstream(dir / "big.json", std::ios::trunc) << doc;
        o.inputScript = (dir / "big.json").string();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kBadArguments) << doc;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("big.json"), std::string::npos) << err;
    }
    fs::remove_all(dir);
}
