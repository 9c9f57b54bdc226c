// Video player: clip loading, the real-time playback clock and the end-of-clip event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/video_player.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Gives each test its own engine, an empty scene for CreateObject to fill and a temporary assets
// folder that clips are written to and loaded from.
struct Video : ::testing::Test {
    Engine eng;
    fs::path assets;
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        assets = fs::temp_directory_path() / ("wf-video-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(assets);
        fs::create_directories(assets / "Video");
        Paths::SetAssetsPath(assets);
        // The time scale is static and one test sets it to zero, so it is reset both here and in
        // TearDown.
        Time::SetTimeScale(1.0f);
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    }
    void TearDown() override {
        Time::SetTimeScale(1.0f);
        fs::remove_all(assets);
    }
    // The stream is a temporary that closes at the end of the statement, so the clip is fully on
    // disk before a player looks for it. Call this before MakePlayer.
    void WriteClip(const std::string& name, const std::string& text) {
        std::ofstream(assets / "Video" / (name + ".json")) << text;
    }
    // Each call adds another "Screen" object to the current scene, so players made earlier in a
    // test keep being updated.
    VideoPlayer& MakePlayer(const std::string& clip) {
        auto& p = CreateObject("Screen").AddComponent<VideoPlayer>();
        p.SetClip(clip);
        return p;
    }
};
}  // namespace

TEST_F(Video, ClipPlaysInRealTimeAndEndsOnceAtItsLength) {
    WriteClip("Intro", R"({"length": 1.0, "frames": "Video/Intro"})");
    VideoPlayer& p = MakePlayer("Intro");
    int ends = 0;
    double endedAt = -1;
    p.AddEndReachedHandler([&](VideoPlayer& source) {
        ++ends;
        // Time is read inside the handler to show that the position is already exactly the clip
        // length when the event fires.
        endedAt = source.Time();
        EXPECT_EQ(&source, &p);
    });
    // A fixed step of 0.1 s makes the count exact: one step and then eight reach 0.9, and the
    // tenth reaches the 1.0 s length.
    eng.SetFrameStep(0.1f);
    Time::SetTimeScale(0.0f);  // a paused game does not freeze the video
    p.Play();
    ASSERT_TRUE(p.IsPlaying());
    EXPECT_DOUBLE_EQ(p.Length(), 1.0);
    EXPECT_EQ(p.Frames(), "Video/Intro");
    eng.Step();  // called between frames: playback counts from the next one
    EXPECT_NEAR(p.Time(), 0.1, 1e-6);
    eng.Run(8);
    EXPECT_NEAR(p.Time(), 0.9, 1e-6);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(ends, 0);
    eng.Step();
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(endedAt, 1.0);
    EXPECT_FALSE(p.IsPlaying()) << "a clip that does not loop stops at its end";
    eng.Run(20);
    EXPECT_EQ(ends, 1) << "the end fires once";

    p.Play();  // a finished clip starts over
    EXPECT_DOUBLE_EQ(p.Time(), 0.0);
    // Twelve steps are 1.2 s, enough to pass the 1.0 s end once more but not twice.
    eng.Run(12);
    EXPECT_EQ(ends, 2);
}

TEST_F(Video, PauseStopAndLooping) {
    WriteClip("Loop", R"({"length": 0.5})");
    VideoPlayer& p = MakePlayer("Loop");
    int ends = 0;
    p.AddEndReachedHandler([&](VideoPlayer&) { ++ends; });
    eng.SetFrameStep(0.1f);
    p.Play();
    eng.Run(3);
    p.Pause();
    eng.Run(5);
    EXPECT_NEAR(p.Time(), 0.3, 1e-6) << "paused playback holds its place";
    // Unlike Pause, Stop gives up the position and returns to zero.
    p.Stop();
    EXPECT_DOUBLE_EQ(p.Time(), 0.0);
    EXPECT_FALSE(p.IsPlaying());

    p.SetIsLooping(true);
    p.Play();
    // 1.3 s is two full lengths of 0.5 s plus 0.3 s. The time past an end is carried into the next
    // pass, so the position ends near 0.3.
    eng.Run(13);  // 1.3 s: two wraps
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_NEAR(p.Time(), 0.3, 1e-5);
}

TEST_F(Video, HandlerRemovedInsideTheEventIsNotCalledAgain) {
    // The clip is as long as one frame step, so a looping player reaches its end on each of the
    // four frames.
    WriteClip("Loop", R"({"length": 0.1})");
    VideoPlayer& p = MakePlayer("Loop");
    p.SetIsLooping(true);
    int first = 0, second = 0;
    // Declared before the handler and captured by reference, because the id is only known once
    // AddEndReachedHandler has returned.
    std::size_t id = 0;
    id = p.AddEndReachedHandler([&](VideoPlayer& s) {
        ++first;
        s.RemoveEndReachedHandler(id);
    });
    p.AddEndReachedHandler([&](VideoPlayer&) { ++second; });
    eng.SetFrameStep(0.1f);
    p.Play();
    eng.Run(4);
    EXPECT_EQ(first, 1);
    // Four calls show that removing the first handler while the event is being delivered does not
    // make the second one miss that round.
    EXPECT_EQ(second, 4);
}

TEST_F(Video, ClipsThatCannotLoadLeaveThePlayerStoppedWithAnErrorNamingTheFile) {
    struct Case {
        const char* clip;
        const char* text;  // null: no file
        const char* problem;
    };
    // One row for each way a load can fail: no file, broken JSON, a wrong top-level type, a
    // missing or zero length, and frames of the wrong type.
    const Case cases[] = {
        {"Missing", nullptr, "video clip not found"},
        {"Broken", "{\"length\": ", "not valid JSON"},
        {"Array", "[1, 2]", "must be a JSON object"},
        {"NoLength", "{\"frames\": \"x\"}", "\"length\" must be a number"},
        {"Zero", "{\"length\": 0}", "must be a positive number"},
        {"BadFrames", "{\"length\": 1, \"frames\": 3}", "\"frames\" must be a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        if (c.text) WriteClip(c.clip, c.text);
        // Cleared for each case so that the single line expected below belongs to it. Setting the
        // clip, playing and stepping may log one error between them, and the failed players of
        // earlier rounds, still in the scene, must stay quiet.
        Console::ClearLines();
        VideoPlayer& p = MakePlayer(c.clip);
        p.Play();
        eng.Step();
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_FALSE(p.IsPrepared());
        EXPECT_DOUBLE_EQ(p.Length(), 0.0);
        const std::string file = (assets / "Video" / (std::string(c.clip) + ".json")).string();
        ASSERT_EQ(Console::Lines().size(), 1u);
        EXPECT_EQ(Console::Lines()[0].level, LogLevel::Error);
        EXPECT_NE(Console::Lines()[0].text.find(file), std::string::npos) << Console::Lines()[0].text;
        EXPECT_NE(Console::Lines()[0].text.find(c.problem), std::string::npos) << Console::Lines()[0].text;
        EXPECT_EQ(p.LastError(), Console::Lines()[0].text);
    }
}

TEST_F(Video, SceneFilesSetTheDesignerFields) {
    WriteClip("Splash", R"({"length": 0.2})");
    // The component type has to be registered before the scene is parsed, as the file refers to it
    // by its name.
    RegisterMediaComponents();
    Scene& s =
        SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [{"name": "Screen", "components": [
            {"type": "Engine::VideoPlayer", "fields": {"clip": "Splash", "playOnAwake": true, "isLooping": true}}]}]})"),
                                   "VideoScene");
    VideoPlayer* p = s.Find("Screen")->GetComponent<VideoPlayer>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Clip(), "Splash");
    EXPECT_TRUE(p->IsLooping());
    EXPECT_TRUE(p->IsPlaying()) << "playOnAwake starts it as the scene loads";
}
