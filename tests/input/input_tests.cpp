// The input schemes in small scenes: the project context with the game's installers (signal
// bus, haptics front), a camera looking down at a floor with a pickable box and a movable
// crate, and the scheme's installer. Input comes from scripts fed frame by frame; results are
// read from the trace (signals, haptics) and from the schemes and objects themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/Input.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/camera.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/view.hpp"
#include "support/game_boot.hpp"

using nlohmann::json;
using namespace Tamsel;

namespace {

// These are the names the trace is searched by. The installer's prefix is part of the name and has
// to stay: two schemes each have a TapTransformSignal, and only the prefix tells kDragTap from
// kTapTransform.
constexpr const char* kDragEnd = "TapDragInputInstaller.DragEndSignal";
constexpr const char* kDragging = "TapDragInputInstaller.DraggingTransformSignal";
constexpr const char* kDragTap = "TapDragInputInstaller.TapTransformSignal";
constexpr const char* kTapTransform = "TapTransformInstaller.TapTransformSignal";
constexpr const char* kTapPosition = "TapPositionInstaller.TapPositionSignal";
constexpr const char* kSwipe = "SwipeInputInstaller.SwipeGestureSignal";

// Fixture for the scene tests. SetUp boots nothing; each test calls BootLab with the objects its
// scheme needs, then repeats Play, Run and a read of the trace. Helpers that look up a scene,
// container or camera work only after BootLab.
struct InputScene : wf::test::GameBoot {
    InputScene() : GameBoot("input", "tests/input/assets", 3) {}

    // The settings are changed after the base SetUp and before a test calls BootLab, so the boot
    // already sees them. Haptics are on because the tests count them in the trace.
    void SetUp() override {
        GameBoot::SetUp();
        config.gameSettings.haptics = true;
        config.visualSettings.loadUI = false;
        engine::Haptics::SetBackend(nullptr);
    }
    // The runtime is released before the engine. The screen size is static state that some tests
    // shrink to 540 pixels, so it is put back to 1080 by 1920 here. Tests that boot several scenes
    // also call this by hand between them.
    void TearDown() override {
        runtime.reset();
        eng.reset();
        engine::Input::SetScreenSize(1080, 1920);
        GameBoot::TearDown();
    }
    void RegisterTypes() override {
        engine::RegisterEngineComponents();
        GameBoot::RegisterTypes();
        RegisterFeedbackTypes();
        RegisterInputTypes();
    }

    /// The camera, the floor (layer Floor), the box (Selection) and the crate (Movable), plus
    /// `extra` objects; written as the scene "Lab", booted, and run for one frame.
    void BootLab(const json& extra) {
        // The floor's top face lies at y = 0 (centre -0.5, height 1), and the box and crate stand
        // on it with their top faces at y = 1. The expected hit points and offsets in the tests
        // below follow from these numbers, so moving an object here changes them.
        json objects = json::array({
            {{"name", "Main Camera"},
             {"tag", "MainCamera"},
             {"position", {0, 12, -4}},
             {"rotation", {58, 0, 0}},
             {"components", {{{"type", "Engine::Camera"}}}}},
            {{"name", "Floor"},
             {"layer", "Floor"},
             {"position", {0, -0.5, 6}},
             {"scale", {10, 1, 20}},
             {"components", {{{"type", "Engine::BoxCollider"}}}}},
            {{"name", "Box"},
             {"layer", "Selection"},
             {"position", {-2.5, 0.5, 3}},
             {"components", {{{"type", "Engine::BoxCollider"}}}}},
            {{"name", "Crate"},
             {"layer", "Movable"},
             {"position", {0, 0.5, 6}},
             {"components", {{{"type", "Engine::BoxCollider"}}}}},
        });
        // The extra objects come after the fixed four in the scene's object list.
        for (const auto& o : extra) objects.push_back(o);
        // git keeps no empty folders, so the scenes folder of the copied assets is made here.
        std::filesystem::create_directories(root / "assets/scenes");
        std::ofstream(root / "assets/scenes/Lab.json") << json{{"objects", objects}}.dump(1);
        // A fatal assertion inside Boot leaves only Boot, not its caller. The check stops here in
        // that case, before an engine that may not have come up is stepped.
        Boot("Lab");
        if (HasFatalFailure()) return;
        // One frame runs before the console is searched, so errors from the first update are
        // caught as well as those from loading. Clearing the trace afterwards keeps boot signals
        // out of each test's counts.
        eng->Step();
        ASSERT_FALSE(engine::Console::Contains("Injection failed")) << ConsoleText();
        ASSERT_FALSE(engine::Console::Contains("error")) << ConsoleText();
        engine::Trace::ClearLines();
    }
    // Builds a scene object that carries a single component and takes that component's type as its
    // own name. Without fields the component gets an empty object, so its own defaults stand.
    static json Installer(const std::string& type, const json& fields = json::object()) {
        return {{"name", type}, {"components", {{{"type", type}, {"fields", fields}}}}};
    }

    // The bus comes from the project's container, while Scheme resolves from the container of the
    // Lab scene. Both return references into the current boot, so a test that tears down and boots
    // again has to fetch them anew.
    engine::SignalBus& Bus() { return runtime->Project().Container().Resolve<engine::SignalBus>(); }
    template <class T>
    T& Scheme() {
        return runtime->ContextOf(*engine::SceneManager::GetSceneByName("Lab"))->Container().Resolve<T>();
    }
    // The result of Find is dereferenced unchecked, so the path must name an object that is in the
    // scene.
    static engine::Transform& Object(const std::string& path) {
        return engine::SceneManager::GetSceneByName("Lab")->Find(path)->transform();
    }
    /// Screen pixels of a world point, through the main camera.
    static glm::vec2 Screen(glm::vec3 world) {
        return glm::vec2(engine::Camera::Main()->WorldToScreenPoint(world));
    }

    /// Pointer events from the next frame on: each is {action, x, y}, one per frame in order
    /// ("hold" keeps the pointer where it is for that frame).
    void Play(const std::vector<std::pair<std::string, glm::vec2>>& steps) {
        json events = json::array();
        // The first step belongs to the next frame to run. With the counter at 10, the steps down,
        // hold, up give events at frames 11 and 13; the hold adds no event but still uses up frame
        // 12, which is why its position can be left empty.
        long long frame = engine::Time::FrameCount() + 1;
        for (const auto& [action, p] : steps) {
            if (action != "hold") events.push_back({{"frame", frame}, {action, {p.x, p.y}}});
            ++frame;
        }
        // This replaces the whole input source. Steps of an earlier script that have not been run
        // yet are dropped, so run a script to the point you need before calling Play again.
        eng->SetInputSource(engine::ScriptedInput::Parse(json{{"events", events}}.dump(), "script"));
    }
    /// Runs one frame per step given to Play (or `frames` frames).
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) eng->Step();
    }
    // Names are in trace order since the last clear, so comparing the whole list checks the count
    // and the order together.
    static std::vector<std::string> HapticNames() {
        std::vector<std::string> out;
        for (const auto& l : engine::Trace::Find("haptic")) out.push_back(l["name"]);
        return out;
    }
    // One entry per firing of the signal, oldest first. Indexing the result is valid only after
    // its size has been checked.
    static std::vector<json> Fields(const std::string& signal) {
        std::vector<json> out;
        for (const auto& l : engine::Trace::Find("signal", signal)) out.push_back(l["fields"]);
        return out;
    }
    // Gesture hints as plain numbers: 1 is the cursor shown while the finger works, 0 is none.
    static std::vector<int> Gestures() {
        std::vector<int> out;
        for (const auto& f : Fields("GameGestureSignal")) out.push_back(f["GestureType"]);
        return out;
    }
};

// ---- swerve -------------------------------------------------------------------------------

struct DeadZoneCase {
    // One row of the dead zone test: a single-frame movement and the factor it should give on a
    // screen of the given width.
    const char* label;
    int screenWidth;
    float tolerance;
    glm::vec2 move;      // screen pixels in one frame
    glm::vec2 expected;  // MoveFactor, reference pixels
};

TEST_F(InputScene, SwerveMoveFactorIsTheLastFrameMovementInReferencePixelsPastTheDeadZone) {
    // The dead zone is exclusive and is not subtracted: with a tolerance of 5, a move of 5 gives
    // 0, but 5.1 gives the full 5.1 and not 0.1. Each axis is judged alone, so (3, -8) keeps only
    // the -8. At width 540 the factor is 1080 / 540 = 2, which turns (15, 10) into (30, 20).
    const DeadZoneCase cases[] = {
        {"30 px right", 1080, 0.0f, {30, 0}, {30, 0}},
        {"exactly the dead zone", 1080, 5.0f, {5, 0}, {0, 0}},
        {"just past it", 1080, 5.0f, {5.1f, 0}, {5.1f, 0}},
        {"each axis on its own", 1080, 5.0f, {3, -8}, {0, -8}},
        {"a 540-wide window counts double", 540, 0.0f, {15, 10}, {30, 20}},
    };
    BootLab(json::array({Installer("SwerveInputInstaller")}));
    auto& swerve = Scheme<SwerveInput>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The height follows at 16:9, so 1080 gives 1920 and 540 gives 960.
        engine::Input::SetScreenSize(c.screenWidth, c.screenWidth * 16 / 9);
        swerve.slideTolerance = c.tolerance;
        const glm::vec2 start(300, 300);
        // Four steps, checked one frame at a time. Every row ends with a release, which leaves the
        // factor at zero; the check on the next row's press frame relies on that.
        Play({{"down", start}, {"move", start + c.move}, {"hold", {}}, {"up", start + c.move}});
        Run(1);
        EXPECT_EQ(swerve.MoveFactor(), glm::vec2(0.0f))
            << "the press frame keeps the value (zero after a release)";
        Run(1);
        EXPECT_NEAR(swerve.MoveFactor().x, c.expected.x, 1e-4f);
        EXPECT_NEAR(swerve.MoveFactor().y, c.expected.y, 1e-4f);
        Run(1);
        EXPECT_EQ(swerve.MoveFactor(), glm::vec2(0.0f)) << "held still";
        Run(1);
        EXPECT_EQ(swerve.MoveFactor(), glm::vec2(0.0f)) << "released";
    }
}

// One row of the bound test. The turn is checked from the same pixels, without a bound.
struct BoundCase {
    const char* label;
    float start;     // the target's local x
    float pixels;    // finger movement in one frame (a step of pixels / 120 at 60 fps)
    float expected;  // the target's local x after the step
};

TEST_F(InputScene, SwerveMovementIsBoundOnTheTargetAndDropsStepsThatCrossTheBound) {
    // With moveMax 2, a step that would end past the bound is dropped whole and not shortened to
    // fit. From 1.5, 90 px is a step of 0.75 to 2.25, so the target stays at 1.5; 60 px is 0.5 and
    // lands on 2.0, which is still allowed. On the left, -1.8 - 0.25 = -2.05 is dropped in the
    // same way.
    const BoundCase cases[] = {
        {"0.75 past the bound is dropped", 1.5f, 90, 1.5f},
        {"0.5 lands on the bound", 1.5f, 60, 2.0f},
        {"at the bound, further right is dropped", 2.0f, 30, 2.0f},
        {"at the bound, back left moves", 2.0f, -30, 1.75f},
        {"the carrier sits at 0, the target at 1.9: the target's bound holds", 1.9f, 30, 1.9f},
        {"left bound", -1.8f, -30, -1.8f},
    };
    // The component sits on a carrier at the origin; the target is elsewhere, so judging the
    // carrier's position would let the last rows through.
    BootLab(json::array(
        {Installer("SwerveInputInstaller"),
         {{"name", "Carrier"},
          {"components",
           {{{"type", "Tamsel::SwerveInputMovement"},
             {"fields", {{"target", {{"ref", "Target"}}}, {"moveMax", 2}}}},
            {{"type", "Tamsel::SwerveInputRotate"}, {"fields", {{"target", {{"ref", "Turner"}}}}}}}}},
         {{"name", "Target"}, {"position", {0, 0.5, 0}}},
         {{"name", "Turner"}}}));
    // The movement and the turn act only while a level runs. One start serves all rows, since none
    // of them ends the level.
    Bus().Fire(LevelStartSignal{});
    engine::Transform& target = Object("Target");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both objects are put back for every row, so the row measures its own step and not the
        // sum of those before it.
        target.SetLocalPosition({c.start, 0.5f, 0.0f});
        Object("Turner").SetLocalRotation(glm::quat(1, 0, 0, 0));
        const glm::vec2 start(500, 300);
        // press, move, then the consumer reads the value one frame later
        Play({{"down", start}, {"move", start + glm::vec2(c.pixels, 0)}, {"hold", {}}, {"up", start}});
        Run(3);
        EXPECT_NEAR(target.LocalPosition().x, c.expected, 1e-5f);
        // Euler angles are read in the range 0 to 360, so the expected turn is wrapped: -30 px is
        // -0.25 degrees and reads as 359.75, while 90 px reads as 0.75.
        EXPECT_NEAR(Object("Turner").LocalEulerAngles().y, std::fmod(c.pixels / 120.0f + 360.0f, 360.0f),
                    1e-3f)
            << "the turn has no bound";
        // Plays the release, so the next row's press starts with the finger up.
        Run(1);
    }
}

TEST_F(InputScene, SwerveSamplesBeforeTheLevelButMovesOnlyWhileItRunsAndForgetsADragCutShort) {
    BootLab(json::array(
        {Installer("SwerveInputInstaller"),
         {{"name", "Carrier"},
          {"components",
           {{{"type", "Tamsel::SwerveInputMovement"}, {"fields", {{"target", {{"ref", "Target"}}}}}}}}},
         {{"name", "Target"}}}));
    auto& swerve = Scheme<SwerveInput>();
    engine::Transform& target = Object("Target");
    // No level has started yet. The press haptic shows that the scheme is sampling, and the
    // target's unchanged position shows that its value is not used.
    Play({{"down", {300, 300}}, {"move", {330, 300}}, {"hold", {}}, {"up", {330, 300}}});
    Run(4);
    EXPECT_EQ(HapticNames(), std::vector<std::string>{"Selection"}) << "sampling runs before the level";
    EXPECT_EQ(target.LocalPosition().x, 0.0f) << "the consumers wait for the level";

    Bus().Fire(LevelStartSignal{});
    // The script has no release, and only two of its three steps run before the level completes,
    // so the cut falls in the middle of a drag.
    Play({{"down", {300, 300}}, {"move", {330, 300}}, {"move", {360, 300}}});
    Run(2);
    EXPECT_EQ(swerve.MoveFactor().x, 30.0f);
    Bus().Fire(LevelCompleteSignal{});
    // No frame runs between the signal and this check, so the factor has to be cleared by the
    // signal's handler itself and not by the next update.
    EXPECT_EQ(swerve.MoveFactor(), glm::vec2(0.0f)) << "a drag cut short leaves nothing to drift on";
    // Plays the leftover move to 360 while the scheme is stopped.
    Run(1);
    EXPECT_FALSE(swerve.CanTakeInput());

    // Sampling resumes while the finger is still down, far from where it was last seen: the
    // first frame only takes the finger's place, it is not a jump.
    Bus().Fire(LevelStartSignal{});
    // Measured from the last sampled position at 330, the move to 600 would read as 270 pixels. It
    // has to give zero, and the next move then gives 30 from the new place.
    Play({{"move", {600, 300}}, {"move", {630, 300}}});
    Run(1);
    EXPECT_EQ(swerve.MoveFactor(), glm::vec2(0.0f));
    Run(1);
    EXPECT_EQ(swerve.MoveFactor().x, 30.0f);

    Bus().Fire(LevelCompleteSignal{});
    engine::Trace::ClearLines();
    // The finger is still down from the script before, so it is lifted first to make the next down
    // a real press.
    Play({{"up", {360, 300}}, {"down", {300, 300}}, {"up", {300, 300}}});
    Run(3);
    EXPECT_TRUE(HapticNames().empty()) << "no press haptic after the level completed";
}

// ---- swipe --------------------------------------------------------------------------------

TEST(DragSwipeDirection, EveryDragKeepsToItsOwnSide) {
    using D = engine::ui::SwipeDirection;
    // The four diagonal drags name their own corner. For drags along an axis the ties are settled:
    // no vertical part counts as up, and no horizontal part counts as left, so straight up is
    // UpLeft and straight down is DownLeft.
    const std::pair<glm::vec2, D> cases[] = {
        {{-80, 60}, D::UpLeft}, {{80, 60}, D::UpRight}, {{80, -60}, D::DownRight}, {{-80, -60}, D::DownLeft},
        {{120, 0}, D::UpRight}, {{-120, 0}, D::UpLeft}, {{0, 120}, D::UpLeft},     {{0, -120}, D::DownLeft},
    };
    for (const auto& [drag, expected] : cases)
        EXPECT_EQ(DragSwipeInput::DirectionOf(drag), expected) << drag.x << ", " << drag.y;
}

TEST_F(InputScene, DragSwipeFiresPastTheThresholdThenIgnoresTheFingerForTheFreeze) {
    BootLab(json::array({Installer("Tamsel::SwipeInputInstaller", {{"bindDragSwipe", true}})}));
    // The threshold is exclusive. From (500, 500) the first move is (-80, 60), exactly 100 px
    // long; one pixel more to the left makes it about 100.8 and fires.
    std::vector<std::pair<std::string, glm::vec2>> steps{
        {"down", {500, 500}},
        {"move", {420, 560}},   // exactly 100 px: nothing yet
        {"move", {419, 560}}};  // past it: UpLeft, freeze starts
    // The finger covers 29 * 20 = 580 px while frozen and ends at x = -161, far enough for several
    // swipes if the movement were measured.
    for (int i = 1; i <= 29; ++i) steps.push_back({"move", {419.0f - 20.0f * i, 560}});  // frozen
    steps.push_back({"hold", {}});  // the freeze ends here; the drag restarts from (-161, 560)
    steps.push_back({"move", {-161, 660}});
    steps.push_back({"move", {-161, 661}});  // 101 px straight up
    Play(steps);
    Run(3);
    ASSERT_EQ(Fields(kSwipe).size(), 1u);
    EXPECT_EQ(Fields(kSwipe)[0]["SwipeDirection"], static_cast<int>(engine::ui::SwipeDirection::UpLeft));
    // The whole drag plays a single haptic, at the swipe; the press adds none.
    EXPECT_EQ(HapticNames(), std::vector<std::string>{"Success"});
    EXPECT_TRUE(Scheme<DragSwipeInput>().InputFrozen());
    Run(29);
    EXPECT_EQ(Fields(kSwipe).size(), 1u) << "nothing is measured while frozen";
    // These three frames are the hold that ends the freeze, the move of exactly 100 px that does
    // nothing, and the move to 101 px that fires. Together with the 3 and 29 frames before, they
    // use up the 35 steps.
    Run(3);
    ASSERT_EQ(Fields(kSwipe).size(), 2u);
    EXPECT_EQ(Fields(kSwipe)[1]["SwipeDirection"], static_cast<int>(engine::ui::SwipeDirection::UpLeft))
        << "straight up is not reported as UpRight";

    Bus().Fire(LevelCompleteSignal{});
    engine::Trace::ClearLines();
    // The release and 29 holds make 30 frames, enough to outlast the freeze begun by the second
    // swipe. The silence after the new press therefore comes from the completed level and not from
    // a freeze still running. The first move after it is 300 px, well past the threshold.
    Play({{"up", {0, 0}},       {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"hold", {}},         {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"hold", {}},         {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"hold", {}},         {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"hold", {}},         {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"hold", {}},         {"hold", {}},         {"hold", {}},         {"hold", {}},      {"hold", {}},
          {"down", {500, 500}}, {"move", {800, 500}}, {"move", {900, 900}}, {"up", {900, 900}}});
    Run(34);
    EXPECT_TRUE(Fields(kSwipe).empty());
    EXPECT_TRUE(HapticNames().empty()) << "a press after the level completed plays nothing";
}

TEST_F(InputScene, SwipeInputRelaysTheListenersAndTheHintHidesAtOnceWhenTheLevelEnds) {
    // Each way of ending the level gets a scene of its own, so the hint is visible again before
    // the second signal.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "fail" : "complete");
        BootLab(json::array(
            {Installer("Tamsel::SwipeInputInstaller"),
             {{"name", "Swipe"},
              {"components",
               {{{"type", "Engine::UI::GestureListener"}, {"fields", {{"listenForAllSwipes", true}}}},
                {{"type", "Tamsel::SwipeInput"}}}}},
             {{"name", "Hint"},
              {"components",
               {{{"type", "Engine::UI::RectTransform"}},
                {{"type", "Engine::UI::UIView"},
                 {"fields", {{"hideAnimation", {{"fade", {{"enabled", true}, {"duration", 1}}}}}}}},
                {{"type", "Tamsel::SwipeGestureView"}}}}}}));
        // A level drag to the left tells the two swipe schemes apart: DragSwipeInput would turn it
        // into UpLeft, while the relay has to pass on Left.
        Play({{"down", {800, 900}}, {"move", {600, 900}}, {"up", {400, 900}}});
        Run(3);
        ASSERT_EQ(Fields(kSwipe).size(), 1u);
        EXPECT_EQ(Fields(kSwipe)[0]["SwipeDirection"], static_cast<int>(engine::ui::SwipeDirection::Left))
            << "the listener's own direction, unchanged";
        if (fail)
            Bus().Fire(LevelFailSignal{});
        else
            Bus().Fire(LevelCompleteSignal{});
        // No frame is run after the signal, so a hide that plays its fade could not have finished
        // by now.
        EXPECT_TRUE(Object("Hint").gameObject().GetComponent<engine::ui::UIView>()->IsHidden())
            << "hidden without its one-second animation";
        // Torn down and set up by hand to boot again within one test. The closing SetUp also
        // leaves the framework's own TearDown a fixture to take down.
        TearDown();
        SetUp();
    }
}

// ---- taps ---------------------------------------------------------------------------------

TEST_F(InputScene, TapDragPicksAnObjectThenReportsObjectOrFloorUnderTheFingerUntilOneDragEnd) {
    // The first layer list says what the finger can hit, the second which of those hits count as
    // objects. The floor is only in the first, so it can be dragged over but not picked.
    BootLab(
        json::array({Installer("Tamsel::TapDragInputInstaller", {{"selectionLayer", {"Selection", "Floor"}},
                                                                 {"objectLayer", {"Selection"}}})}));
    auto& tap = Scheme<TapDragInput>();
    // The points are worked out after the boot because they need the camera: the middle of the
    // box's top face, a bare spot of floor in front of it, and a place near the top edge of the
    // screen where nothing is hit.
    const glm::vec2 box = Screen({-2.5f, 1.0f, 3.0f});
    const glm::vec2 floor = Screen({-2.5f, 0.0f, 0.0f});
    const glm::vec2 sky(540, 1910);
    // Four frames with one report each: the press is the tap, the 2 px move stays on the box, the
    // next is over the floor, and the release ends the drag.
    Play({{"down", box}, {"move", box + glm::vec2(2, 0)}, {"move", floor}, {"up", floor}});
    Run(4);
    ASSERT_EQ(Fields(kDragTap).size(), 1u);
    EXPECT_EQ(Fields(kDragTap)[0]["TapTransform"], "Box");
    EXPECT_NEAR(Fields(kDragTap)[0]["TapPosition"][1].get<float>(), 1.0f, 1e-3f)
        << "the point hit, on the top face";
    const auto drags = Fields(kDragging);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[0]["CursorOver"], static_cast<int>(TapDragInput::CursorOver::Object));
    EXPECT_EQ(drags[0]["DraggingTransform"], "Box");
    EXPECT_EQ(drags[1]["CursorOver"], static_cast<int>(TapDragInput::CursorOver::Floor));
    EXPECT_EQ(drags[1]["DraggingTransform"], "Floor");
    // This is read after the release, so the pick also outlives the end of the drag.
    EXPECT_EQ(tap.TapTransform(), &Object("Box")) << "the floor does not replace the pick";
    EXPECT_EQ(Fields(kDragEnd).size(), 1u);
    EXPECT_EQ(HapticNames(), std::vector<std::string>{"MediumImpact"}) << "no haptic while dragging";

    // A press on the floor (selectable, not an object) picks nothing but the drag is reported;
    // a press on nothing still ends with one drag end.
    engine::Trace::ClearLines();
    Play({{"down", floor}, {"hold", {}}, {"up", floor}, {"down", sky}, {"hold", {}}, {"up", sky}});
    Run(6);
    EXPECT_TRUE(Fields(kDragTap).empty());
    // The one report comes from the hold over the floor: a finger that stays still is reported
    // too, while the hold on nothing reports nothing.
    EXPECT_EQ(Fields(kDragging).size(), 1u);
    EXPECT_EQ(Fields(kDragEnd).size(), 2u);
    EXPECT_TRUE(HapticNames().empty());

    Bus().Fire(LevelFailSignal{});
    // Cleared after the fail is fired, or the LevelFailSignal itself would break the check for no
    // signals at all.
    engine::Trace::ClearLines();
    Play({{"down", box}, {"hold", {}}, {"up", box}});
    Run(3);
    EXPECT_TRUE(engine::Trace::Find("signal").empty()) << "no input after the level failed";
}

TEST_F(InputScene, TapPositionWaitsForTheFirstStartAndTapTransformPausesBetweenLevels) {
    // Both schemes sit in one scene and get the same taps, so each phase compares them directly.
    BootLab(json::array({Installer("Tamsel::TapPositionInstaller", {{"selectionLayer", {"Selection"}}}),
                         Installer("Tamsel::TapTransformInstaller", {{"selectionLayer", {"Selection"}}})}));
    // The hit point differs from the box's origin at (-2.5, 0.5, 3) on all three axes, so a
    // reported hit could not pass for the origin.
    const glm::vec2 box = Screen({-2.2f, 1.0f, 3.1f});  // off the box's centre
    struct Phase {
        const char* label;
        void (*signal)(engine::SignalBus&);
        int positions;   // TapPositionSignal per tap
        int transforms;  // TapTransformInstaller.TapTransformSignal per tap
    };
    // The order matters, since the rows share one scene and each builds on the state the last one
    // left. The first start switches the position taps on for good, through fails and completions;
    // the transform taps work from the beginning, stop at each level's end and resume at the next
    // start.
    const Phase phases[] = {
        {"before any start", [](engine::SignalBus&) {}, 0, 1},
        {"running", [](engine::SignalBus& b) { b.Fire(LevelStartSignal{}); }, 1, 1},
        {"after a fail", [](engine::SignalBus& b) { b.Fire(LevelFailSignal{}); }, 1, 0},
        {"started again", [](engine::SignalBus& b) { b.Fire(LevelStartSignal{}); }, 1, 1},
        {"after completion", [](engine::SignalBus& b) { b.Fire(LevelCompleteSignal{}); }, 1, 0},
    };
    for (const auto& p : phases) {
        SCOPED_TRACE(p.label);
        p.signal(Bus());
        engine::Trace::ClearLines();
        Play({{"tap", box}, {"hold", {}}});
        Run(2);
        EXPECT_EQ(static_cast<int>(Fields(kTapPosition).size()), p.positions);
        EXPECT_EQ(static_cast<int>(Fields(kTapTransform).size()), p.transforms);
        // Each scheme plays its own haptic, so one tap gives two while both are active.
        EXPECT_EQ(static_cast<int>(HapticNames().size()), p.positions + p.transforms)
            << "a medium impact per pick";
        if (p.positions) {
            EXPECT_EQ(Fields(kTapPosition)[0]["Position"], json({-2.5, 0.5, 3.0}))
                << "the object's origin, not the hit";
        }
        if (p.transforms) {
            // The whole field set is compared, so the signal must carry the transform and nothing
            // else.
            EXPECT_EQ(Fields(kTapTransform)[0], json({{"TapTransform", "Box"}}));
        }
    }
    engine::Trace::ClearLines();
    // The position scheme is still active after completion, so for it the silence is due to the
    // missed target.
    Play({{"tap", {540, 1910}}, {"hold", {}}});
    Run(2);
    EXPECT_TRUE(engine::Trace::Find("signal").empty()) << "a tap on nothing fires nothing";
    EXPECT_TRUE(HapticNames().empty());
}

// ---- pull-release -------------------------------------------------------------------------

TEST_F(InputScene, PullReleaseMeasuresThePullFromTheAnchorAndReportsItPastTheSmallestPull) {
    BootLab(
        json::array({Installer("PullReleaseInputInstaller", {{"minDistance", 1}, {"startsLevel", false}})}));
    auto& pull = Scheme<PullReleaseInput>();
    std::vector<glm::vec2> pulls, starts, releases;
    // The callbacks write to the local vectors by reference, so they may fire only while this
    // test's body is running.
    pull.PullStartEvent = [&](glm::vec2 p) { starts.push_back(p); };
    pull.PullingEvent = [&](glm::vec2, glm::vec2 m) { pulls.push_back(m); };
    pull.ReleaseEvent = [&](glm::vec2 p) { releases.push_back(p); };
    const glm::vec2 a(500, 800);
    // The pull is the anchor minus the finger, and the smallest pull is inclusive: half a pixel is
    // ignored, exactly 1 is reported as (0, 1), and a finger at (30, -80) gives (-30, 80).
    // MoveFactor has the opposite sign, since it runs from the anchor to the finger.
    Play({{"down", a},
          {"move", a + glm::vec2(0, -0.5f)},
          {"move", a + glm::vec2(0, -1)},
          {"move", a + glm::vec2(0, -40)},
          {"move", a + glm::vec2(30, -80)},
          {"up", a + glm::vec2(30, -80)}});
    Run(2);
    EXPECT_EQ(starts, std::vector<glm::vec2>{a});
    EXPECT_TRUE(pulls.empty()) << "half a pixel is below the smallest pull";
    EXPECT_EQ(Gestures(), std::vector<int>{1});
    Run(3);
    EXPECT_EQ(pulls, (std::vector<glm::vec2>{{0, 1}, {0, 40}, {-30, 80}})) << "measured from the anchor";
    EXPECT_EQ(pull.MoveFactor(), glm::vec2(30, -80)) << "the finger's displacement from the anchor";
    Run(1);
    EXPECT_EQ(releases.size(), 1u);
    EXPECT_EQ(pull.MoveFactor(), glm::vec2(0.0f));
    // The press and the three reported pulls each send a 1, and the release sends the 0. The
    // half-pixel move sends nothing.
    EXPECT_EQ(Gestures(), (std::vector<int>{1, 1, 1, 1, 0})) << "Cursor while pulling, None at release";
    EXPECT_EQ(HapticNames(), std::vector<std::string>{"Selection"}) << "no haptic at release";
    EXPECT_TRUE(engine::Trace::Find("signal", "LevelStartSignal").empty());

    // In a 540-wide window half the pixels are the same pull.
    engine::Input::SetScreenSize(540, 960);
    pulls.clear();
    Play({{"down", a}, {"move", a + glm::vec2(0, -20)}, {"up", a}});
    Run(3);
    // The finger moves 20 px, and 20 * 1080 / 540 = 40 reference pixels.
    EXPECT_EQ(pulls, (std::vector<glm::vec2>{{0, 40}}));
}

// One way of sharing the start between a level manager and the input scheme.
struct StartCase {
    const char* label;
    bool levelManager;
    bool startsLevel;
    std::size_t starts;  // LevelStartSignal after two presses
};

TEST_F(InputScene, PullReleaseStartsTheLevelOnceInEitherSetUp) {
    // The two starters do not hold each other back, so a scene needs exactly one of them for a
    // single start. The last row fixes that: with both active the signal is counted twice.
    const StartCase cases[] = {
        {"no level manager, the first press starts the level", false, true, 1},
        {"a level manager starts it, the switch is off", true, false, 1},
        {"both starting it would start the level twice", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json extra = json::array({Installer("PullReleaseInputInstaller", {{"startsLevel", c.startsLevel}})});
        if (c.levelManager)
            extra.push_back({{"name", "LevelManager"}, {"components", {{{"type", "Tamsel::LevelManager"}}}}});
        BootLab(extra);
        // The second tap checks that a press in a running level adds no further start.
        Play({{"tap", {500, 800}}, {"hold", {}}, {"tap", {600, 800}}, {"hold", {}}});
        Run(4);
        EXPECT_EQ(engine::Trace::Find("signal", "LevelStartSignal").size(), c.starts);
        // True in every row, so the scheme also knows of a start that the level manager made.
        EXPECT_TRUE(Scheme<PullReleaseInput>().LevelStarted());
        TearDown();
        SetUp();
    }
}

// ---- selector -----------------------------------------------------------------------------

TEST_F(InputScene, SelectorSlidesThePickedCrateOnTheFloorKeepingItsGripAndHeight) {
    BootLab(json::array(
        {Installer("SelectorInputInstaller",
                   {{"selectionLayer", {"Movable"}}, {"floorLayer", {"Floor"}}, {"plane", "XZ"}})}));
    auto& selector = Scheme<SelectorInput>();
    engine::Transform& crate = Object("Crate");
    std::vector<engine::Transform*> ups;
    // The callback also runs when nothing was picked and then gets null, so the list shows how
    // many releases there were as well as what was dropped.
    selector.TapUpEvent = [&](engine::Transform* t) { ups.push_back(t); };
    // The offset is the crate's origin minus the point gripped: 0 - 0.3 = -0.3 in x. Dragged to
    // the floor at x = 2, the crate should then stand at 2 - 0.3 = 1.7, with the grip still under
    // the finger.
    const glm::vec2 grip = Screen({0.3f, 1.0f, 6.0f});  // 0.3 to the side of the crate's origin
    const glm::vec2 there = Screen({2.0f, 0.0f, 4.0f});
    const glm::vec2 sky(540, 1910);
    // The steps are a press on the crate, a move over the floor, one off it, one back on the floor
    // 100 px higher on the screen and so farther away in z, and the release.
    Play(
        {{"down", grip}, {"move", there}, {"move", sky}, {"move", there + glm::vec2(0, 100)}, {"up", there}});
    Run(1);
    EXPECT_EQ(selector.Selected(), &crate);
    EXPECT_NEAR(selector.Offset().x, -0.3f, 1e-3f);
    EXPECT_EQ(selector.Offset().y, 0.0f) << "XZ clears the height of the grip";
    Run(1);
    EXPECT_NEAR(crate.Position().x, 1.7f, 1e-3f);
    EXPECT_NEAR(crate.Position().z, 4.0f, 1e-2f) << "the collider's margin shifts the grip a little";
    // Compared exactly, because the height is to be left alone and not worked out again from the
    // hit.
    EXPECT_EQ(crate.Position().y, 0.5f) << "the height never changes";
    Run(1);
    EXPECT_NEAR(crate.Position().x, 1.7f, 1e-3f) << "off the floor the crate waits";
    Run(1);
    EXPECT_GT(crate.Position().z, 4.2f) << "and follows again once the floor is hit";
    Run(1);
    EXPECT_EQ(ups, std::vector<engine::Transform*>{&crate});
    EXPECT_EQ(selector.Selected(), nullptr);
    // The frame off the floor also sends its 1, so the hint follows the finger even while the
    // crate waits.
    EXPECT_EQ(Gestures(), (std::vector<int>{1, 1, 1, 1, 1, 0}))
        << "the pick and the first move share the press frame";
    EXPECT_EQ(HapticNames(), (std::vector<std::string>{"MediumImpact", "LightImpact"}));

    // A press on nothing pickable: the hint follows the finger, and the release still plays.
    engine::Trace::ClearLines();
    ups.clear();
    // Kept for two uses: to show that the next drag moves nothing, and to aim the last press at
    // the crate's top face, half a unit above its origin.
    const glm::vec3 dropped = crate.Position();
    Play({{"down", there}, {"hold", {}}, {"move", there + glm::vec2(50, 0)}, {"up", there}});
    Run(4);
    // With nothing picked, the press frame sends a single 1 instead of two.
    EXPECT_EQ(Gestures(), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(HapticNames(), std::vector<std::string>{"LightImpact"});
    EXPECT_EQ(ups, std::vector<engine::Transform*>{nullptr});
    EXPECT_EQ(crate.Position(), dropped) << "nothing picked, nothing moved";

    // The picked crate destroyed mid-drag reads as nothing picked.
    engine::Trace::ClearLines();
    ups.clear();
    Play(
        {{"down", Screen(dropped + glm::vec3(0, 0.5f, 0))}, {"move", there}, {"move", there}, {"up", there}});
    Run(1);
    // Fatal on purpose: unless the crate was really held, the null checks after its destruction
    // would prove nothing.
    ASSERT_EQ(selector.Selected(), &crate);
    // The crate reference is dead from here on and must not be used again. The remaining two moves
    // and the release run with the picked object gone.
    engine::DestroyImmediate(&crate.gameObject());
    Run(3);
    EXPECT_EQ(selector.Selected(), nullptr);
    EXPECT_EQ(ups, std::vector<engine::Transform*>{nullptr});
}

}  // namespace
