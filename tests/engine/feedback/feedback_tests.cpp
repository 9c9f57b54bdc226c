// Feedback players: timing of the list, rest poses after punches and stops, flashes, camera
// shakes, haptics and designer data.
#include <gtest/gtest.h>

#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/feedback/feedback_player.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

using namespace engine;

namespace {

// Stands in for a picture that a Flash effect can tint. Implementing FeedbackColorTarget is what
// lets "flashTarget" refer to the object; the Box, which has no such component, is refused.
struct TestImage : Component, FeedbackColorTarget {
    WF_COMPONENT("Test::Image")
    Color color = Color::gray;
    // Gives the effect access to the present colour. The tests expect that colour, gray, to be
    // back after a flash ends or is stopped.
    Color FeedbackColor() const override { return color; }
    void SetFeedbackColor(const Color& c) override { color = c; }
};

struct TestBurst : Component, FeedbackParticleTarget {
    WF_COMPONENT("Test::Burst")
    std::vector<int> bursts;
    // Keeps the count of each burst, so a test sees both how many bursts were started and how
    // large they were.
    void PlayFeedbackBurst(int count) override { bursts.push_back(count); }
};

// Owns an engine per test and steps it by hand, so frames pass only when a test asks for them.
struct Feedback : ::testing::Test {
    Engine eng;
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        Trace::SetCapture(true);
        Trace::ClearLines();
        // Registration has to come before Load, because the scene data names its components by
        // strings such as "Test::Image".
        RegisterEngineComponents();
        RegisterCameraComponents();
        RegisterFeedbackComponents();
        ComponentRegistry::Register<TestImage>("Test::Image");
        ComponentRegistry::Register<TestBurst>("Test::Burst");
    }
    void TearDown() override {
        // The handler is static, and a test may install a lambda that captures its local
        // variables. Leaving it in place would let a later test call into a dead stack frame.
        FeedbackPlayer::SetHapticHandler(nullptr);
        Trace::Close();
    }
    // Builds a scene with fixed objects and puts the given effects on the "Fx" player. Effects
    // refer to their targets by the object names used here, "Box", "Image" and "Burst".
    Scene& Load(const nlohmann::json& effects) {
        return SceneManager::LoadFromJson(
            {{"objects",
              {{{"name", "Box"}},
               {{"name", "Image"}, {"components", {{{"type", "Test::Image"}}}}},
               {{"name", "Burst"}, {"components", {{{"type", "Test::Burst"}}}}},
               {{"name", "Fx"},
                {"components",
                 {{{"type", "Engine::FeedbackPlayer"}, {"fields", {{"effects", effects}}}}}}}}}},
            "Fx");
    }
    // Dereferences without a check, so it fits only scenes built by Load, which contain the "Fx"
    // object and its player.
    static FeedbackPlayer& PlayerIn(Scene& s) { return *s.Find("Fx")->GetComponent<FeedbackPlayer>(); }
    static Transform& Box(Scene& s) { return s.Find("Box")->transform(); }
    // Runs frames until the condition holds; returns the game time it took (seconds since now).
    double RunUntil(const std::function<bool()>& condition) {
        // The start is taken when the call is made, so the result covers only the frames run here
        // and not those since Play.
        const double t0 = Time::GameTime();
        eng.RunUntil(condition, 600);
        return Time::GameTime() - t0;
    }
};

}  // namespace

TEST_F(Feedback, PlaysEffectsInDelayOrderAtTheirDelays) {
    Scene& s =
        Load({{{"kind", "Haptic"}, {"haptic", "HeavyImpact"}, {"delay", 0.1}},
              {{"kind", "Particles"}, {"particles", {{"ref", "Burst"}}}, {"count", 12}},
              {{"kind", "Haptic"}, {"haptic", "Success"}, {"delay", 0.05}},
              {{"kind", "ScalePunch"}, {"target", {{"ref", "Box"}}}, {"delay", 0.2}, {"duration", 0.1}}});
    FeedbackPlayer& fx = PlayerIn(s);
    auto& burst = *s.Find("Burst")->GetComponent<TestBurst>();
    eng.Step();
    const double t0 = Time::GameTime();
    fx.Play();
    EXPECT_EQ(burst.bursts, std::vector<int>{12}) << "zero-delay effects start inside Play";
    EXPECT_TRUE(fx.IsPlaying());
    // The length is set by the effect that ends last: the punch starts at 0.2 and lasts 0.1,
    // giving 0.3.
    EXPECT_FLOAT_EQ(fx.TotalDuration(), 0.3f);
    // 30 frames of 1/60 s make 0.5 s, enough for the 0.3 s list to finish.
    eng.Run(30);

    std::vector<std::string> kinds;
    std::vector<double> at;
    // The player also traces its own "play" and "complete" under the same kind. They are left out
    // so that only the starts of effects remain.
    for (const auto& line : Trace::Find("feedback"))
        if (line["name"] != "play" && line["name"] != "complete") {
            kinds.push_back(line["name"]);
            at.push_back(line["time"].get<double>() - t0);
        }
    // The order follows the delays and not the list, in which the particles stand second and the
    // haptic at 0.1 first.
    EXPECT_EQ(kinds, (std::vector<std::string>{"Particles", "Haptic", "Haptic", "ScalePunch"}));
    ASSERT_EQ(at.size(), 4u);
    const double frame = 1.0 / 60.0;
    // An effect can only start on a frame, so its time may miss the delay by up to one frame.
    EXPECT_NEAR(at[1], 0.05, frame);
    EXPECT_NEAR(at[2], 0.1, frame);
    EXPECT_NEAR(at[3], 0.2, frame);
    const auto haptics = Trace::Find("haptic");
    // With no handler installed, haptics are written to the trace, where their order can be
    // checked by name.
    ASSERT_EQ(haptics.size(), 2u);
    EXPECT_EQ(haptics[0]["name"], "Success");
    EXPECT_EQ(haptics[1]["name"], "HeavyImpact");
    EXPECT_FALSE(fx.IsPlaying());
}

TEST_F(Feedback, PunchEndsOnTheStartScaleEvenWhenReplayedMidSwingAndCompletesOnce) {
    Scene& s = Load({{{"kind", "ScalePunch"},
                      {"target", {{"ref", "Box"}}},
                      {"amount", {0.5, 0.5, 0.5}},
                      {"duration", 0.3}}});
    FeedbackPlayer& fx = PlayerIn(s);
    Transform& box = Box(s);
    // A rest scale other than 1 shows that the player returns to the object's own scale and not to
    // a default.
    box.SetLocalScale({2, 2, 2});
    int completions = 0;
    fx.AddCompletionListener([&] { ++completions; });
    eng.Step();
    fx.Play();
    // Four frames are about 0.07 s of the 0.3 s punch, so the scale is off its rest value when
    // Play is called again. Taking that value as the new rest pose would break the exact
    // comparison below.
    eng.Run(4);
    EXPECT_NE(box.LocalScale(), Vec3(2.0f)) << "the punch moves the scale";
    fx.Play();  // again, while the first punch is mid-swing
    const double took = RunUntil([&] { return !fx.IsPlaying(); });
    // Measured from the second Play, so a restart must run the full 0.3 s again and not just what
    // was left of the first.
    EXPECT_NEAR(took, 0.3, 2.0 / 60.0);
    EXPECT_EQ(box.LocalScale(), Vec3(2.0f));
    EXPECT_EQ(completions, 1) << "a restart is not a completion";
    // Runs a little longer to catch a second notification that might arrive late from the first,
    // interrupted run.
    eng.Run(5);
    EXPECT_EQ(completions, 1);
}

TEST_F(Feedback, StopDropsPendingEffectsRestoresTargetsAndDoesNotComplete) {
    Scene& s = Load(
        {{{"kind", "PositionShake"}, {"target", {{"ref", "Box"}}}, {"amount", {1, 1, 1}}, {"duration", 1.0}},
         {{"kind", "Flash"}, {"flashTarget", {{"ref", "Image"}}}, {"color", {1, 0, 0, 1}}, {"duration", 1.0}},
         {{"kind", "Haptic"}, {"haptic", "Failure"}, {"delay", 0.5}}});
    FeedbackPlayer& fx = PlayerIn(s);
    Transform& box = Box(s);
    auto& image = *s.Find("Image")->GetComponent<TestImage>();
    box.SetLocalPosition({1, 2, 3});
    bool completed = false;
    fx.AddCompletionListener([&] { completed = true; });
    eng.Step();
    fx.Play();
    EXPECT_EQ(image.color, Color(1, 0, 0, 1)) << "the flash shows at once";
    // Ten frames are about 0.17 s: the shake and the flash are halfway through and the haptic, due
    // at 0.5 s, is still waiting.
    eng.Run(10);
    EXPECT_NE(box.LocalPosition(), Vec3(1, 2, 3));
    // The checks follow without a frame in between, so Stop itself has to put position and colour
    // back.
    fx.Stop();
    EXPECT_FALSE(fx.IsPlaying());
    EXPECT_EQ(box.LocalPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(image.color, Color::gray);
    // One more second goes past the haptic's delay and the 1 s length of the others, so anything
    // left running would show up below.
    eng.Run(60);
    EXPECT_TRUE(Trace::Find("haptic").empty()) << "the pending haptic was dropped";
    EXPECT_FALSE(completed);
    EXPECT_EQ(box.LocalPosition(), Vec3(1, 2, 3));
}

TEST_F(Feedback, FlashFadesBackToTheImagesOwnColour) {
    Scene& s = Load({{{"kind", "Flash"},
                      {"flashTarget", {{"ref", "Image"}}},
                      {"color", {1, 1, 1, 1}},
                      {"duration", 0.2}}});
    FeedbackPlayer& fx = PlayerIn(s);
    auto& image = *s.Find("Image")->GetComponent<TestImage>();
    eng.Step();
    fx.Play();
    // Six frames are 0.1 s, half of the flash, so red must lie strictly between the image's gray
    // and full white.
    eng.Run(6);
    EXPECT_GT(image.color.r, 0.5f);
    EXPECT_LT(image.color.r, 1.0f);
    RunUntil([&] { return !fx.IsPlaying(); });
    EXPECT_EQ(image.color, Color::gray);
}

TEST_F(Feedback, CameraShakeMovesTheBrainOrANamedVirtualCameraAndSettles) {
    // The first shake names no camera and goes to the brain, the second goes to "CloseUp". The
    // third names a camera that does not exist, which must be reported without holding up the
    // other two.
    Scene& s =
        Load({{{"kind", "CameraShake"}, {"amount", {1, 1, 0}}, {"duration", 0.3}},
              {{"kind", "CameraShake"}, {"camera", "CloseUp"}, {"amount", {0, 0, 2}}, {"duration", 0.3}},
              {{"kind", "CameraShake"}, {"camera", "Nowhere"}}});
    GameObject& cam = CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    auto& brain = cam.AddComponent<CameraBrain>();
    GameObject& closeUp = CreateObject("CloseUp");
    closeUp.transform().SetPosition({0, 1, -5});
    auto& vcam = closeUp.AddComponent<VirtualCamera>();
    FeedbackPlayer& fx = PlayerIn(s);
    eng.Step();
    fx.Play();
    EXPECT_TRUE(Console::Contains("no live virtual camera named \"Nowhere\""));
    // Peaks are collected over several frames because a shake swings through zero, so a single
    // frame could show almost no offset.
    float maxBrain = 0.0f, maxVcam = 0.0f;
    for (int i = 0; i < 10; ++i) {
        eng.Step();
        maxBrain = std::max(maxBrain, glm::length(brain.ShakeOffset()));
        maxVcam = std::max(maxVcam, std::abs(vcam.ShakeOffset().z));
        // The amount for this camera is (0, 0, 2). An axis with no amount must stay at exactly
        // zero, which also shows that the brain's shake does not leak in.
        EXPECT_EQ(vcam.ShakeOffset().x, 0.0f);
    }
    EXPECT_GT(maxBrain, 0.05f);
    EXPECT_GT(maxVcam, 0.05f);
    RunUntil([&] { return !fx.IsPlaying(); });
    // One more frame after the end, so that the camera is placed again before its position is
    // read.
    eng.Step();
    EXPECT_EQ(brain.ShakeOffset(), Vec3(0.0f));
    EXPECT_EQ(vcam.ShakeOffset(), Vec3(0.0f));
    // The camera object was never given a position; it follows "CloseUp" at (0, 1, -5). The
    // tolerance allows for float rounding.
    EXPECT_NEAR(glm::length(cam.transform().Position() - Vec3(0, 1, -5)), 0.0f, 1e-4f)
        << "the camera is back on its framing";
}

TEST_F(Feedback, HapticsGoThroughTheInstalledHandler) {
    Scene& s = Load(
        {{{"kind", "Haptic"}, {"haptic", "MediumImpact"}}, {{"kind", "Haptic"}, {"haptic", "Selection"}}});
    std::vector<HapticType> handled;
    FeedbackPlayer::SetHapticHandler([&](HapticType t) { handled.push_back(t); });
    // No frame is stepped: neither effect has a delay, so both must reach the handler inside Play.
    PlayerIn(s).Play();
    EXPECT_EQ(handled, (std::vector<HapticType>{HapticType::MediumImpact, HapticType::Selection}));
    EXPECT_TRUE(Trace::Find("haptic").empty()) << "the handler decides whether the device plays";
}

TEST_F(Feedback, BadEffectDataIsRefusedNamingTheField) {
    // Pairs effect data with the text its refusal must contain. The cases cover an unknown key, an
    // unknown kind, an unknown haptic, and a reference to an object that lacks the needed
    // component.
    const std::vector<std::pair<nlohmann::json, std::string>> cases = {
        {{{{"kind", "ScalePunch"}, {"delya", 0.1}}}, "effects[0].delya"},
        {{{{"kind", "Wobble"}}}, "unknown value \"Wobble\""},
        {{{{"kind", "Haptic"}, {"haptic", "Buzz"}}}, "effects[0].haptic"},
        {{{{"kind", "Flash"}, {"flashTarget", {{"ref", "Box"}}}}}, "effects[0].flashTarget"},
    };
    for (const auto& [effects, expected] : cases) {
        try {
            Load(effects);
            // Records a failure without leaving the loop, so the remaining cases are still tried.
            ADD_FAILURE() << "accepted " << effects.dump();
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // A refused load must not leave a half-built scene behind; it would also get in the way of
        // the next case, which uses the same name.
        EXPECT_EQ(SceneManager::GetSceneByName("Fx"), nullptr);
    }
}

TEST_F(Feedback, CopyingAPlayerKeepsItsEffectsAndReferences) {
    Scene& s =
        Load({{{"kind", "ScalePunch"}, {"target", {{"ref", "Box"}}}, {"delay", 0.25}, {"label", "pop"}}});
    GameObject* copyObject = Instantiate(*s.Find("Fx"));
    // Checked with an assertion because the pointer is dereferenced on the next line.
    ASSERT_NE(copyObject, nullptr);
    GameObject& copy = *copyObject;
    auto* fx = copy.GetComponent<FeedbackPlayer>();
    ASSERT_NE(fx, nullptr);
    // The size is asserted so that the checks below do not index an empty list.
    ASSERT_EQ(fx->effects.size(), 1u);
    EXPECT_EQ(fx->effects[0].label, "pop");
    EXPECT_FLOAT_EQ(fx->effects[0].delay, 0.25f);
    // Only the "Fx" object was copied. Its effect must therefore still point at the one Box in the
    // scene, and not at null or at a duplicate.
    EXPECT_EQ(fx->effects[0].target.Get(), &Box(s));
}
