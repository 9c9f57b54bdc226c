// Whole headless runs through the same code the `wispfall` command uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/paths.hpp"
#include "engine/prefs.hpp"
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

namespace {
// A window stand-in: its input asks to quit at a given frame (the player closing the window),
// and it can report that it has done its job (its last timed screenshot) at another.
class FakeHost final : public wispfall::FrameHost {
  public:
    FakeHost(long long quitAt, long long doneAt) : quitAt_(quitAt), doneAt_(doneAt) {}
    std::unique_ptr<engine::InputSource> Input(std::unique_ptr<engine::InputSource>) override {
        struct Closing final : engine::InputSource {
            long long at;
            explicit Closing(long long a) : at(a) {}
            void Poll(engine::InputFrame& f, long long frame, double) override { f.quit = frame >= at; }
        };
        return std::make_unique<Closing>(quitAt_);
    }
    float NextStep() override { return 0.0f; }
    bool AfterStep(long long frame, double, std::string&) override {
        last = frame;
        return true;
    }
    bool Finish(long long, std::string&) override { return true; }
    bool Done() const override { return last >= doneAt_; }
    long long last = 0;

  private:
    long long quitAt_, doneAt_;
};
}  // namespace

TEST(WindowRuns, AnInteractiveSessionEndsOnlyWhenClosedAndAStopOptionStillHolds) {
    const fs::path dir = TempDir("session");
    struct Case {
        const char* what;
        bool interactive;
        std::optional<long long> frames;
        long long doneAt;
        long long lastFrame;
    } cases[] = {
        {"played by a person: runs past --max-frames until the window closes", true, {}, 1 << 30, 90},
        {"not interactive: --max-frames ends it", false, {}, 1 << 30, 40},
        {"a stop option holds in a window too", true, 25, 1 << 30, 25},
        {"the host's last timed shot ends it", true, {}, 12, 12},
    };
    for (const Case& k : cases) {
        auto o = Demo(dir);
        o.scene = "1";  // a level waits for a press for ever: only the session rules end it
        o.maxFrames = 40;
        o.interactive = k.interactive;
        o.frames = k.frames;
        FakeHost host(90, k.doneAt);
        EXPECT_EQ(wispfall::RunWith(o, &host), wispfall::kOk) << k.what;
        EXPECT_EQ(host.last, k.lastFrame) << k.what;
    }
}

namespace {
// The scenes a run loaded, in order (single loads only: the "UI" scene comes additively).
std::vector<std::string> SingleLoads(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> names;
    for (const auto& l : lines)
        if (l["kind"] == "scene_load" && l["fields"]["mode"] == "single") names.push_back(l["name"]);
    return names;
}
}  // namespace

TEST(LaunchFlow, TheBootstrapResumesTheStoredLevel) {
    struct Case {
        int stored;
        std::vector<std::string> loads;
    } cases[] = {
        {0, {"Bootstrap", "1"}},  // a fresh install: nothing stored yet
        {2, {"Bootstrap", "2"}},
        {3, {"Bootstrap", "3"}},
    };
    for (const Case& k : cases) {
        const fs::path dir = TempDir("resume" + std::to_string(k.stored));
        engine::Paths::SetPersistentDataPath(dir);
        engine::Prefs::Reopen();
        if (k.stored > 0) {
            ASSERT_TRUE(engine::Prefs::SetInt("LEVELKEY", k.stored));
        }
        auto o = Demo(dir);
        o.scene = "";  // build index 0: the bootstrap
        o.until = "signal:LevelLoadSignal";
        o.traceFile = (dir / "trace.jsonl").string();
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk) << "stored " << k.stored;
        const auto lines = ReadTrace(o.traceFile);
        EXPECT_EQ(SingleLoads(lines), k.loads) << "stored " << k.stored;
        // the switch comes at the end of the splash clip plus 0.1 s, not at the time limit
        const nlohmann::json *play = FindLine(lines, "video"), *allowed = nullptr;
        for (const auto& l : lines)
            if (l["kind"] == "bootstrap" && l["name"] == "activation_allowed") allowed = &l;
        ASSERT_TRUE(play && allowed);
        EXPECT_EQ((*allowed)["fields"]["by"], "video_end");
        EXPECT_EQ((*allowed)["fields"]["scene"], std::stoi(k.loads.back()));
        EXPECT_NEAR((*allowed)["time"].get<double>(), (*play)["time"].get<double>() + 2.5 + 0.1,
                    1.0 / 60 + 1e-4);
    }
}

TEST(LaunchFlow, KeyNMovesToTheNextLevelSceneAndWrapsAfterTheLast) {
    const fs::path dir = TempDir("keyn");
    std::ofstream(dir / "n.json") << R"({"events": [{"frame": 5, "key": "N"}, {"frame": 20, "key": "N"}]})";
    struct Case {
        const char* start;
        std::vector<std::string> loads;
    } cases[] = {
        {"1", {"1", "2", "3"}},
        {"12", {"12", "1", "2"}},  // past the last level: the first level, never the UI scene alone
    };
    for (const Case& k : cases) {
        auto o = Demo(dir);
        o.scene = k.start;
        o.inputScript = (dir / "n.json").string();
        o.frames = 30;
        o.traceFile = (dir / (std::string("n-") + k.start + ".jsonl")).string();
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
        EXPECT_EQ(SingleLoads(ReadTrace(o.traceFile)), k.loads) << "from " << k.start;
    }
}

TEST(HeadlessRuns, TheSummarySaysHowTheLevelWent) {
    struct Case {
        const char* script;
        const char* until;
        std::vector<std::string> lines;
    } cases[] = {
        {"level1-win.json",
         "signal:LevelCompleteSignal",
         {"  level:         1\n", "  result:        complete\n", "  ghosts caught: 1 of 1\n",
          "  score:         200\n", "  coins:         200 (+200 this run)\n"}},
        {"level1-lose.json",
         "signal:LevelFailSignal",
         {"  result:        failed\n", "  ghosts caught: 0 of 1\n", "  score:         0\n"}},
        {"", "", {"  result:        not started\n"}},  // nobody pressed: the pre-game screen waits
    };
    for (const Case& k : cases) {
        const fs::path dir = TempDir(std::string("summary") + (*k.script ? k.script : "none"));
        auto o = Demo(dir);
        o.scene = "1";
        o.summary = true;
        if (*k.script) {
            o.inputScript = (fs::path(WF_SOURCE_DIR) / "assets/input" / k.script).string();
            o.until = k.until;
        } else {
            o.frames = 30;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(wispfall::RunHeadless(o), wispfall::kOk) << k.script;
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& line : k.lines)
            EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
    }
}

TEST(HeadlessRuns, TheMusicToggleIsKeptForTheNextRun) {
    const fs::path dir = TempDir("music");
    const fs::path script = dir / "toggle.json";
    // The pre-game screen's music toggle, under the start button (the tap also starts the level).
    std::ofstream(script) << R"({"events": [{"frame": 10, "tap": [690, 80]}]})";
    wispfall::RunOptions o = Demo(dir);
    o.scene = "1";
    o.inputScript = script.string();
    o.frames = 40;
    o.traceFile = (dir / "first.jsonl").string();
    ASSERT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
    auto sounds = [](const std::vector<nlohmann::json>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l["kind"] == "audio" && l["fields"]["event"] != "end")
                out.push_back(l["fields"]["event"].get<std::string>() + " " + l["name"].get<std::string>() +
                              " " + std::to_string(l["frame"].get<int>()));
        return out;
    };
    EXPECT_EQ(sounds(ReadTrace(o.traceFile)),
              (std::vector<std::string>{"play Music/Theme 1", "play Sfx/Button 11", "stop Music/Theme 11"}));

    // The next run starts with the music off; the effects still play.
    std::ofstream(script) << R"({"events": [{"frame": 10, "tap": [540, 300]}]})";
    o.traceFile = (dir / "second.jsonl").string();
    ASSERT_EQ(wispfall::RunHeadless(o), wispfall::kOk);
    EXPECT_EQ(sounds(ReadTrace(o.traceFile)), (std::vector<std::string>{"play Sfx/Button 11"}))
        << "the start button is heard, the music is not";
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
