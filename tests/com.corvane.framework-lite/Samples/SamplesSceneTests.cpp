// The Samples scene run headless the way `wispfall --scene Samples --seconds 2` runs it: its
// standard output is the sample lines, the same on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {
// Expects one JSON document per line. A malformed or blank line makes parse throw, which fails the
// calling test; a missing file gives an empty list.
std::vector<nlohmann::json> ReadTrace(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

fs::path TempDir(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("wf-samples-scene-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs the scene in this process and returns its standard output split into lines. The save file
// stays in dir, so a second call with the same dir starts from what the first one left.
Lines RunSamples(const fs::path& dir, double seconds, const std::string& input = {},
                 const std::string& trace = {}) {
    wispfall::RunOptions o;
    o.scene = "Samples";
    o.seconds = seconds;
    o.dataDir = dir.string();
    o.assetsDir = (fs::path(WF_SOURCE_DIR) / "assets").string();
    o.inputScript = input;
    o.traceFile = trace;
    o.quiet = true;
    ::testing::internal::CaptureStdout();
    const int code = wispfall::RunHeadless(o);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Checked after the capture has ended, so that a failure message reaches the real output
    // instead of the captured text.
    EXPECT_EQ(code, wispfall::kOk);
    Lines lines;
    std::istringstream in(out);
    // getline drops the newline and yields no extra empty entry for the last one, so the result
    // can be compared with plain strings.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both ends are included: Frames(10, 50) gives 10, 20, 30, 40 and 50, and Frames(120, 120) gives a
// single line. Pass multiples of ten, as the sample logs on those frames.
Lines Frames(int from, int to) {
    Lines out;
    for (int f = from; f <= to; f += 10) out.push_back("[SampleReactiveUser]: Frame " + std::to_string(f));
    return out;
}
// The lines of one interval tick. Test2 appears twice because the sample receives that event twice
// and starts a timer for each.
Lines Intervals() {
    return {"[SampleReactiveUser]: Interval: Test1 every 1 s",
            "[SampleReactiveUser]: Interval: Test2 every 1 s",
            "[SampleReactiveUser]: Interval: Test2 every 1 s"};
}
void Append(Lines& to, const Lines& more) {
    to.insert(to.end(), more.begin(), more.end());
}
}  // namespace

TEST(SamplesScene, TwoSecondsPrintEverySampleInOrderTheSameEachRun) {
    const fs::path dir = TempDir("two");
    Lines expected = {"[SampleSaveSystemUser]: Logger is working/bind correctly",
                      "[SampleSaveSystemUser]: Sample boolean saved:True",
                      "[SampleSaveSystemUser]: Sample boolean get: True",
                      "[SampleSaveSystemUser]: Sample boolean is saved: False",
                      "[SampleSpawnableSceneMonster]: Scene monster hits",
                      "[SampleSpawnableSceneMonster]: Scene monster heals: 50",
                      "Hero hits",
                      "Hero heals at speed: 5",
                      "Hero Current health: 120",
                      "[SampleReactiveUser]: SampleEvent2 received: 1000 asdfg",
                      "[SampleReactiveUser]: onReactiveEvent: 5",
                      "[SampleReactiveUser]: onReactiveEvent2 raised"};
    // Two seconds make 120 frames, so a one-second tick falls on frames 60 and 120. The timers run
    // before the frame line is written, which is why the intervals come ahead of Frame 60 and
    // Frame 120. The worker's line follows the first tick and is not repeated.
    Append(expected, Frames(10, 50));
    Append(expected, Intervals());
    expected.push_back("[SampleReactiveUser]: Worker thread finished with 10, logged on the main thread");
    Append(expected, Frames(60, 110));
    Append(expected, Intervals());
    Append(expected, Frames(120, 120));

    EXPECT_EQ(RunSamples(dir, 2.0), expected);
    // The hero's health stayed in memory: its normal save fell inside the store's cooldown.
    std::ifstream save(dir / "SaveData");
    ASSERT_TRUE(save);
    const auto saved = nlohmann::json::parse(save);
    // The boolean was written and then removed by the sample, so its key must be gone from the
    // file.
    EXPECT_FALSE(saved.contains("LiteSamples_Boolean"));
    EXPECT_FALSE(saved.contains("LiteSamples_HeroHealth"));

    // A second run in the same data directory prints the same lines.
    EXPECT_EQ(RunSamples(dir, 2.0), expected);
    fs::remove_all(dir);
}

TEST(SamplesScene, ApplicationEventsAreLoggedAsTheyHappen) {
    const fs::path dir = TempDir("events");
    const fs::path script = dir / "events.json";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the run opens it.
    std::ofstream(script) << R"({"events": [
        {"frame": 3, "pause": true}, {"frame": 4, "pause": false},
        {"frame": 5, "focus": false}, {"frame": 6, "focus": true}, {"frame": 7, "quit": true}]})";
    Lines app;
    // Keeps the lines that start with the prefix; rfind with position 0 tests the beginning alone.
    // The frame and timer lines of the same run are left out.
    for (const auto& line : RunSamples(dir, 2.0, script.string()))
        if (line.rfind("[SampleReactiveUser]: Application", 0) == 0) app.push_back(line);
    EXPECT_EQ(app, (Lines{"[SampleReactiveUser]: Application pause: True",
                          "[SampleReactiveUser]: Application pause: False",
                          "[SampleReactiveUser]: Application focus: False",
                          "[SampleReactiveUser]: Application focus: True",
                          "[SampleReactiveUser]: Application quit"}));
    fs::remove_all(dir);
}

TEST(SamplesScene, WhatTheSamplesPrintIsInTheRunTraceToo) {
    const fs::path dir = TempDir("trace");
    const Lines printed = RunSamples(dir, 1.0, {}, (dir / "trace.jsonl").string());
    // Without this, a run that printed and traced nothing would pass, since two empty lists are
    // equal.
    ASSERT_FALSE(printed.empty());
    Lines traced;
    // The trace holds other kinds of records too, so the standard output lines are picked by kind
    // and name. The records are const, so a key looked up here has to exist.
    for (const auto& l : ReadTrace(dir / "trace.jsonl"))
        if (l["kind"] == "log" && l["name"] == "stdout") traced.push_back(l["fields"]["text"]);
    EXPECT_EQ(traced, printed);
    fs::remove_all(dir);
}
