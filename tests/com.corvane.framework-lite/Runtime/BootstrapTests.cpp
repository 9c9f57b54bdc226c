// The bootstrap scene: splash video, background load with held activation, and the two timed
// activations of which only the first counts. Also the designer-button scene loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "Corvane/Lite/Bootstrap/LoadGameScene.hpp"
#include "Corvane/Lite/Bootstrap/SplashFade.hpp"
#include "Corvane/Lite/FrameworkComponents.hpp"
#include "Corvane/Lite/LoadScene.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/video_player.hpp"

using Corvane::Lite::Bootstrap::LoadGameScene;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
constexpr double kFrame = 1.0 / 60.0;

// Setup shared by the parameterised and the plain tests. It isn't a GoogleTest fixture itself, so
// each kind can inherit it beside its own test base; the constructor and destructor do the work of
// SetUp and TearDown.
struct BootstrapFixture {
    engine::Engine eng;
    BootstrapFixture() {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        // Capture and clearing come before a scene is loaded, so that Find returns this test's
        // events only. The destructor switches capture off again because the setting outlives the
        // fixture.
        engine::Trace::SetCapture(true);
        engine::Trace::ClearLines();
        engine::Time::SetTimeScale(1.0f);
        Corvane::Lite::RegisterFrameworkComponents();
        engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) /
                                     "tests/com.corvane.framework-lite/Runtime/assets");
        engine::BuildList::Reload();
    }
    ~BootstrapFixture() { engine::Trace::SetCapture(false); }

    // Builds a scene with a video player on "Splash" and the loader on "Bootstrap", joined by the
    // object name in "ref". The scene to load is build index 1, which the tests look up under the
    // name "1". The scene owns the returned loader, so the pointer is dead once a Single load
    // replaces the scene.
    static LoadGameScene* LoadBootstrap(const std::string& clip, const char* mode) {
        const json doc = {
            {"objects",
             {{{"name", "Splash"},
               {"components", {{{"type", "Engine::VideoPlayer"}, {"fields", {{"clip", clip}}}}}}},
              {{"name", "Bootstrap"},
               {"components",
                {{{"type", "Corvane::Lite::Bootstrap::LoadGameScene"},
                  {"fields",
                   {{"_videoPlayer", {{"ref", "Splash"}}},
                    {"_loadSceneMode", mode},
                    {"_sceneToLoad", 1}}}}}}}}}};
        engine::Scene& s =
            engine::SceneManager::LoadFromJson(doc, "Bootstrap", engine::LoadSceneMode::Single);
        return s.Find("Bootstrap")->GetComponent<LoadGameScene>();
    }

    /// Steps until scene "1" is loaded; its game time, or -1 when it never loads.
    double RunUntilGameScene(double limitSeconds) {
        // RunUntil takes its limit in frames, so seconds are multiplied by 60: a limit of 7.0
        // gives 420 frames.
        const bool loaded = eng.RunUntil([] { return engine::SceneManager::GetSceneByName("1") != nullptr; },
                                         static_cast<long long>(limitSeconds * 60));
        return loaded ? engine::Time::GameTime() : -1.0;
    }

    static double TraceTime(const char* kind, const char* name) {
        // Uses the first matching event, or gives -1 when there is none.
        const auto lines = engine::Trace::Find(kind, name);
        return lines.empty() ? -1.0 : lines.front()["time"].get<double>();
    }
};

struct Case {
    const char* clip;
    const char* mode;
    const char* by;         // which timed step allows the activation
    double delay;           // seconds from its start: playback (video end) or the first frame (limit)
    const char* cancelled;  // the other step, which must be cancelled
};

// GoogleTest finds this function by argument-dependent lookup and uses it to describe the
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.clip << " clip, " << c.mode << " mode";
}

class TimedActivation : public ::testing::TestWithParam<Case>, protected BootstrapFixture {};

}  // namespace

TEST_P(TimedActivation, FirstOfVideoEndAndTimeLimitActivatesTheHeldLoad) {
    const Case c = GetParam();
    LoadGameScene* loader = LoadBootstrap(c.clip, c.mode);
    ASSERT_NE(loader, nullptr);
    // In Single mode the loader is destroyed with its scene, so later checks go through the Ref
    // and not through the raw pointer.
    engine::Ref<LoadGameScene> loaderRef(loader);

    eng.Step();  // first frame: the video starts and the background load starts with it
    const double firstFrame = engine::Time::GameTime();
    ASSERT_NE(loader->SceneLoad(), nullptr) << "the load starts in the first frame the video plays";
    EXPECT_FALSE(loader->SceneLoad()->AllowSceneActivation());
    EXPECT_EQ(engine::Trace::Find("bootstrap", "load_started").at(0)["frame"], 1);

    // The two timers start at different points: the video end counts from the traced start of
    // playback, the limit from the first frame. The std::string makes this a comparison of text;
    // two const char pointers would compare addresses.
    const double start = std::string(c.by) == "video_end" ? TraceTime("video", "play") : firstFrame;
    const double expected = start + c.delay;
    // held until then, although the scene was ready long before
    ASSERT_EQ(eng.RunUntil([] { return engine::SceneManager::GetSceneByName("1") != nullptr; },
                           static_cast<long long>((expected - firstFrame) * 60) - 2),
              false)
        << "the game scene must not appear before " << expected << " s";
    const double shown = RunUntilGameScene(1.0);
    ASSERT_GT(shown, 0.0) << "the game scene never loaded";
    // One frame of tolerance, as the scene can only appear on a frame boundary, plus a little for
    // rounding.
    EXPECT_NEAR(shown, expected, kFrame + 1e-4);

    const auto allowed = engine::Trace::Find("bootstrap", "activation_allowed");
    // Exactly one event shows that the losing step didn't allow the activation a second time.
    ASSERT_EQ(allowed.size(), 1u);
    EXPECT_EQ(allowed[0]["fields"]["by"], c.by);

    engine::Scene* game = engine::SceneManager::GetSceneByName("1");
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), game);
    if (std::string(c.mode) == "Single") {
        EXPECT_EQ(engine::SceneManager::GetSceneByName("Bootstrap"), nullptr)
            << "single mode replaces the bootstrap";
        EXPECT_FALSE(loaderRef);
        // In Single mode the loader is gone by now, so there is no pending step left to look at.
        return;
    }
    // additive: the bootstrap stays, so the cancelled step can be watched not to come back
    ASSERT_NE(engine::SceneManager::GetSceneByName("Bootstrap"), nullptr);
    ASSERT_TRUE(loaderRef);
    EXPECT_FALSE(loaderRef->IsInvoking(c.cancelled)) << c.cancelled << " should have been cancelled";
    // 480 frames are 8 s, so a step that had not been cancelled would come due in this span and
    // show up as a second load of scene "1".
    eng.Run(60 * 8);  // past both the limit and the end of the long clip
    EXPECT_EQ(engine::Trace::Find("scene_load", "1").size(), 1u);
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), game);
}

// The short clip ends at 3.1 s, before the 5.0 s limit, and so cancels ForceLoadScene; the long
// one outlasts the limit, which cancels ActivateScene. Both run in both modes. The last argument
// builds test names such as "ShortSingle", which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Bootstrap, TimedActivation,
                         ::testing::Values(Case{"Short", "Single", "video_end", 3.1, "ForceLoadScene"},
                                           Case{"Long", "Single", "time_limit", 5.0, "ActivateScene"},
                                           Case{"Short", "Additive", "video_end", 3.1, "ForceLoadScene"},
                                           Case{"Long", "Additive", "time_limit", 5.0, "ActivateScene"}),
                         [](const auto& p) { return std::string(p.param.clip) + p.param.mode; });

namespace {
class Bootstrap : public ::testing::Test, protected BootstrapFixture {};
}  // namespace

TEST_F(Bootstrap, AClipThatFailsToLoadStillReachesTheGameAtTheTimeLimit) {
    LoadGameScene* loader = LoadBootstrap("Missing", "Single");
    eng.Step();
    const double firstFrame = engine::Time::GameTime();
    EXPECT_TRUE(engine::Console::Contains("Video/Missing.json: video clip not found"));
    EXPECT_EQ(loader->SceneLoad(), nullptr) << "no video playing, no background load yet";

    // The 7 s allowed here go beyond the 5 s limit, so a late activation fails the time check
    // below and only a real hang returns -1.
    const double shown = RunUntilGameScene(7.0);
    ASSERT_GT(shown, 0.0) << "the game must not hang on the splash";
    // the limit starts the load itself; a background load completes the frame after
    EXPECT_NEAR(shown, firstFrame + 5.0 + kFrame, kFrame + 1e-4);
    EXPECT_EQ(engine::Trace::Find("bootstrap", "activation_allowed").at(0)["fields"]["by"], "time_limit");
}

namespace {
// Stands in for the game's level loader: gives whatever build index a test sets.
class FixedSceneSource : public engine::Component, public Corvane::Lite::Bootstrap::ISceneIndexSource {
  public:
    // This name has to match the one passed to Register and the "type" in the scene JSON, or the
    // component can't be created from the document.
    WF_COMPONENT("Test::FixedSceneSource")
    int GetSceneIndexToLoad() override { return index; }
    // Exposes index to the scene loader, so the "index" field in the JSON replaces the default of
    // 1.
    void Fields(engine::FieldVisitor& v) override { v.Field("index", index); }
    int index = 1;
};
}  // namespace

TEST_F(Bootstrap, TheSceneSourceChoosesTheSceneAndABadIndexFallsBackToTheDesignedOne) {
    engine::ComponentRegistry::Register<FixedSceneSource>("Test::FixedSceneSource");
    // Indices 2 and 1 are accepted. 0, 99 and -1 are refused with a warning, and the designed
    // scene "1" loads instead. Since a given 1 ends in the same scene as a refused index, only the
    // warning tells the two apart.
    struct Case {
        int given;
        const char* loads;
        bool warned;
    } cases[] = {{2, "Audio", false}, {1, "1", false}, {0, "1", true}, {99, "1", true}, {-1, "1", true}};
    for (const Case& k : cases) {
        // Without this, the warning from one refused index would still be found in the next case.
        engine::Console::ClearLines();
        const json doc = {
            {"objects",
             {{{"name", "Splash"},
               {"components", {{{"type", "Engine::VideoPlayer"}, {"fields", {{"clip", "Short"}}}}}}},
              {{"name", "Source"},
               {"components", {{{"type", "Test::FixedSceneSource"}, {"fields", {{"index", k.given}}}}}}},
              {{"name", "Bootstrap"},
               {"components",
                {{{"type", "Corvane::Lite::Bootstrap::LoadGameScene"},
                  {"fields",
                   {{"_videoPlayer", {{"ref", "Splash"}}},
                    {"_sceneToLoad", 1},
                    {"_sceneIndexSource", {{"ref", "Source"}}}}}}}}}}}};
        // The Single load also removes the game scene of the previous case. Several cases in a row
        // expect "1", and a leftover one would end the wait below at once.
        engine::SceneManager::LoadFromJson(doc, "Bootstrap", engine::LoadSceneMode::Single);
        const std::string name = k.loads;
        ASSERT_TRUE(
            eng.RunUntil([&] { return engine::SceneManager::GetSceneByName(name) != nullptr; }, 60 * 6))
            << "given " << k.given;
        EXPECT_EQ(engine::Console::Contains("no game scene of the build list"), k.warned)
            << "given " << k.given;
    }
}

// The shipped bootstrap scene holds the game's level loader as its scene source, so it is
// played through the game's own run in tests/app (LaunchFlow).

TEST_F(Bootstrap, DesignerButtonsLoadAndUnloadByBuildIndex) {
    engine::SceneManager::LoadFromJson(json{{"objects", {{{"name", "Menu"}}}}}, "Bootstrap",
                                       engine::LoadSceneMode::Single);
    auto& buttons =
        engine::SceneManager::GetActiveScene()->Find("Menu")->AddComponent<Corvane::Lite::LoadScene>();
    buttons.LoadSceneAdditive(1);
    // Loading and unloading are checked after a frame has run, so each button call is followed by
    // a step before its result is read.
    eng.Step();
    ASSERT_NE(engine::SceneManager::GetSceneByName("1"), nullptr);
    EXPECT_NE(engine::SceneManager::GetSceneByName("Bootstrap"), nullptr);

    buttons.UnloadScene(1);
    eng.Step();
    EXPECT_EQ(engine::SceneManager::GetSceneByName("1"), nullptr);
    // The scene is already gone, so this second call has nothing to unload. It writes a console
    // message instead, and does so within the call, without a frame.
    buttons.UnloadScene(1);
    EXPECT_TRUE(engine::Console::Contains("build index 1 couldn't be unloaded"));

    // Taken before the next load because buttons lives in the Bootstrap scene, which a normal load
    // replaces; the reference is dead after that.
    engine::Ref<Corvane::Lite::LoadScene> ref(&buttons);
    buttons.LoadSceneNormal(2);
    eng.Step();
    EXPECT_NE(engine::SceneManager::GetSceneByName("Audio"), nullptr);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Bootstrap"), nullptr);
    EXPECT_FALSE(ref);
}

TEST(SplashFade, TheCardFadesInAndOutOverTheClipsLength) {
    using Corvane::Lite::Bootstrap::SplashFade;
    // Alpha rises over the in ramp and falls over the out ramp: 0.3 / 0.6 gives 0.5, and so does
    // (2.5 - 2.2) / 0.6. Two 1.0 s ramps in a 1.0 s clip shrink to 0.5 s each, so t 0.25 gives 0.5
    // and t 0.5 reaches 1. Zero ramps show the card in full at once. A time past the end, or a
    // clip of zero length, gives 0.
    struct Case {
        double t, length;
        float in, out, alpha;
    } cases[] = {
        {0.0, 2.5, 0.6f, 0.6f, 0.0f},
        {0.3, 2.5, 0.6f, 0.6f, 0.5f},
        {0.6, 2.5, 0.6f, 0.6f, 1.0f},
        {1.25, 2.5, 0.6f, 0.6f, 1.0f},
        {2.2, 2.5, 0.6f, 0.6f, 0.5f},
        {2.5, 2.5, 0.6f, 0.6f, 0.0f},
        {3.0, 2.5, 0.6f, 0.6f, 0.0f},
        {0.5, 1.0, 1.0f, 1.0f, 1.0f},  // too short for both ramps: they share
                                       // it
        {0.25, 1.0, 1.0f, 1.0f, 0.5f},
        {0.5, 2.5, 0.0f, 0.0f, 1.0f},
        {1.0, 0.0, 0.6f, 0.6f, 0.0f},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(SplashFade::AlphaAt(k.t, k.length, k.in, k.out), k.alpha, 1e-5)
            << "t " << k.t << " of " << k.length << " (ramps " << k.in << ", " << k.out << ")";
}
