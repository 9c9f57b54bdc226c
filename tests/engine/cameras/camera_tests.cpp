// Virtual cameras, the brain's choice and blend, the pipeline extensions and the state machine.
#include <gtest/gtest.h>

#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"

using namespace engine;

namespace {

// Tolerance for positions and directions, which pass through float arithmetic.
constexpr float kEps = 1e-3f;

// Puts a real camera and its brain on one object in an otherwise empty scene. Tests add virtual
// cameras, run frames, and then read what the brain wrote to the real camera.
struct Cameras : ::testing::Test {
    Engine eng;
    Camera* main = nullptr;
    CameraBrain* brain = nullptr;

    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        // Both registrations come before the scenes that name components by type, such as the rig
        // further down.
        RegisterEngineComponents();
        RegisterCameraComponents();
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
        GameObject& cam = CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        main = &cam.AddComponent<Camera>();
        brain = &cam.AddComponent<CameraBrain>();
        // With no blend time a switch is a cut, so one step is enough to see the new camera. The
        // blend tests set their own time.
        brain->defaultBlendTime = 0.0f;
    }
    // The order of calls matters when priorities are equal: the camera enabled later wins.
    VirtualCamera& Vcam(const std::string& name, int priority, Vec3 at = Vec3(0.0f), float fov = 60.0f) {
        GameObject& o = CreateObject(name);
        o.transform().SetPosition(at);
        auto& v = o.AddComponent<VirtualCamera>();
        v.priority = priority;
        v.fieldOfView = fov;
        return v;
    }
    // Reads the real camera, not a virtual one, so it includes blending, extensions and shake.
    Vec3 Shown() const { return main->transform().Position(); }
};

// Pins the height after the body stage, the way an axis lock would.
struct PinHeight : CameraExtension {
    float height = 10.0f;
    // Grows by one entry for each stage in each update; it is not cleared between frames.
    std::vector<CameraStage> seen;
    void PostPipelineStage(VirtualCamera&, Stage stage, CameraState& state, float) override {
        seen.push_back(stage);
        // Changes the height in the state passed along the pipeline, so the stages after Body work
        // with the pinned value.
        if (stage == Stage::Body) state.rawPosition.y = height;
    }
};

}  // namespace

TEST_F(Cameras, BrainShowsTheLiveCameraWithTheHighestPriority) {
    VirtualCamera& low = Vcam("Low", 5, {1, 0, 0}, 40.0f);
    VirtualCamera& high = Vcam("High", 20, {2, 0, 0}, 70.0f);
    VirtualCamera& tie = Vcam("Tie", 5, {3, 0, 0});
    eng.Step();
    EXPECT_EQ(brain->ActiveCamera(), &high);
    EXPECT_NEAR(Shown().x, 2.0f, kEps);
    EXPECT_FLOAT_EQ(main->fieldOfView, 70.0f);

    high.SetEnabled(false);
    eng.Step();
    // Low and Tie both have 5; Tie was created, and so enabled, after Low.
    EXPECT_EQ(brain->ActiveCamera(), &tie) << "of equal priorities the latest enabled wins";

    tie.gameObject().SetActive(false);
    eng.Step();
    EXPECT_EQ(brain->ActiveCamera(), &low) << "a camera on an inactive object is not live";
    EXPECT_FLOAT_EQ(main->fieldOfView, 40.0f);

    // Tie is still inactive, so High at 20 is left against Low at 1.
    low.SetPriority(1);
    high.SetEnabled(true);
    eng.Step();
    EXPECT_EQ(brain->ActiveCamera(), &high);
}

TEST_F(Cameras, BlendIsHalfwayAtHalfTheBlendTimeWithLinearEase) {
    brain->defaultBlendTime = 1.0f;
    brain->blendEase = Ease::Linear;
    VirtualCamera& a = Vcam("A", 10, {0, 0, 0}, 40.0f);
    VirtualCamera& b = Vcam("B", 5, {10, 0, 0}, 80.0f);
    eng.Step();
    EXPECT_NEAR(Shown().x, 0.0f, kEps) << "the first camera is cut to, not blended";

    b.SetPriority(20);
    // This step shows the start of the blend with no time elapsed yet, which is why the shown
    // position is still A's.
    eng.Step();  // the switch: the blend starts from A
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_NEAR(Shown().x, 0.0f, kEps);
    // 30 steps at the default 60 a second are 0.5 s of the 1 s blend: x is halfway from 0 to 10,
    // and the field of view halfway from 40 to 80, so 60.
    eng.Run(30);
    EXPECT_NEAR(Shown().x, 5.0f, 0.01f);
    EXPECT_NEAR(main->fieldOfView, 60.0f, 0.05f);
    eng.Run(30);
    EXPECT_NEAR(Shown().x, 10.0f, kEps);
    // The position has arrived already; one more step is run before the brain is asked whether it
    // still blends.
    eng.Step();
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(brain->ActiveCamera(), &b);
    (void)a;
}

TEST_F(Cameras, SwitchingMidBlendStartsFromWhatIsShownWithoutAJump) {
    brain->defaultBlendTime = 1.0f;
    brain->blendEase = Ease::Linear;
    Vcam("A", 10, {0, 0, 0});
    VirtualCamera& b = Vcam("B", 5, {10, 0, 0});
    VirtualCamera& c = Vcam("C", 1, {10, 10, 0});
    eng.Step();
    b.SetPriority(20);
    // One step for the switch and 30 for half the blend, so about (5, 0, 0) is shown when C takes
    // over.
    eng.Run(31);
    const Vec3 before = Shown();
    c.SetPriority(30);
    eng.Step();
    // A blend starting from B's own position would jump here from x = 5 to x = 10.
    EXPECT_NEAR(glm::length(Shown() - before), 0.0f, kEps);
    // 60 steps cover the second that the new blend takes, with one to spare.
    eng.Run(61);
    EXPECT_NEAR(glm::length(Shown() - Vec3(10, 10, 0)), 0.0f, kEps);
}

TEST_F(Cameras, FollowOffsetInWorldOrTargetSpace) {
    GameObject& target = CreateObject("Target");
    target.transform().SetPosition({1, 2, 3});
    // Turned by 90 degrees, the offset (0, 0, -10) becomes (-10, 0, 0) in the target's space.
    target.transform().SetEulerAngles({0, 90, 0});  // +z turns towards +x
    struct Case {
        FollowSpace space;
        Vec3 expected;
    };
    // From the target at (1, 2, 3) the world offset gives (1, 2, -7) and the local one (1 - 10, 2,
    // 3) = (-9, 2, 3).
    for (const Case& c : {Case{FollowSpace::World, {1, 2, -7}}, Case{FollowSpace::TargetLocal, {-9, 2, 3}}}) {
        VirtualCamera& v = Vcam(c.space == FollowSpace::World ? "World" : "Local", 10);
        v.SetFollow(&target.transform());
        v.followOffset = {0, 0, -10};
        v.followSpace = c.space;
        eng.Step();
        EXPECT_NEAR(glm::length(Shown() - c.expected), 0.0f, kEps) << static_cast<int>(c.space);
        v.SetEnabled(false);
    }
}

TEST_F(Cameras, DampingApproachesTheFollowPositionAndZeroIsHard) {
    GameObject& target = CreateObject("Target");
    VirtualCamera& v = Vcam("Damped", 10);
    v.SetFollow(&target.transform());
    v.followOffset = {0, 0, 0};
    v.damping = 0.5f;
    // Settles the camera on the target first, so that the move below opens a gap of 10 for the
    // damping to close.
    eng.Step();
    target.transform().SetPosition({10, 0, 0});
    eng.Step();
    const float afterOne = Shown().x;
    EXPECT_GT(afterOne, 0.0f);
    EXPECT_LT(afterOne, 5.0f);
    // Half a second at 60 steps a second. One percent of the gap of 10 is 0.1, and the check
    // allows slightly more.
    eng.Run(30);  // the damping time: within 1% of the gap
    EXPECT_NEAR(Shown().x, 10.0f, 0.11f);

    v.damping = 0.0f;
    target.transform().SetPosition({-4, 0, 0});
    // Without damping the whole way from about 10 to -4 is covered in one step.
    eng.Step();
    EXPECT_NEAR(Shown().x, -4.0f, kEps);
}

TEST_F(Cameras, LookAtTurnsTheCameraTowardsTheTarget) {
    GameObject& target = CreateObject("Target");
    target.transform().SetPosition({10, 5, 5});
    // Without a follow target the camera keeps this position, so the direction follows from the
    // two points: here along +x, and along +z after the move.
    VirtualCamera& v = Vcam("Aim", 10, {0, 5, 5});
    v.SetLookAt(&target.transform());
    eng.Step();
    EXPECT_NEAR(glm::length(main->transform().Forward() - Vec3(1, 0, 0)), 0.0f, kEps);
    target.transform().SetPosition({0, 5, 15});
    eng.Step();
    EXPECT_NEAR(glm::length(main->transform().Forward() - Vec3(0, 0, 1)), 0.0f, kEps);
}

TEST_F(Cameras, BodyExtensionChangesThePositionBeforeAimAndStopsWhenDisabled) {
    GameObject& target = CreateObject("Target");
    target.transform().SetPosition({0, 0, 10});
    VirtualCamera& v = Vcam("Pinned", 10);
    v.SetFollow(&target.transform());
    // From the target at (0, 0, 10) the body stage arrives at (0, 1, 0); the pin then lifts it to
    // y = 10.
    v.followOffset = {0, 1, -10};
    v.SetLookAt(&target.transform());
    auto& pin = v.gameObject().AddComponent<PinHeight>();
    eng.Step();
    EXPECT_NEAR(glm::length(Shown() - Vec3(0, 10, 0)), 0.0f, kEps) << "only y is pinned";
    // One update calls the extension once per stage, in this order. The comparison is exact, so a
    // second update before it would break it.
    const std::vector<CameraStage> order{CameraStage::Body, CameraStage::Aim, CameraStage::Noise,
                                         CameraStage::Finalize};
    EXPECT_EQ(pin.seen, order);
    // The aim saw the pinned height: it looks down towards the target.
    EXPECT_LT(main->transform().Forward().y, -0.5f);

    // The pinned height was not kept as the camera's own, so nothing has to be undone.
    pin.SetEnabled(false);
    eng.Step();
    EXPECT_NEAR(Shown().y, 1.0f, kEps) << "the body's own height from the next update";
}

TEST_F(Cameras, DestroyedFollowTargetLeavesTheCameraAtItsLastPosition) {
    GameObject& target = CreateObject("Target");
    target.transform().SetPosition({3, 0, 0});
    VirtualCamera& v = Vcam("Follower", 10);
    v.SetFollow(&target.transform());
    v.SetLookAt(&target.transform());
    v.followOffset = {0, 0, -5};
    eng.Step();
    target.transform().SetPosition({6, 0, 0});
    // A second step after the move, so the position to hold is (6, 0, -5) and not the one first
    // reached.
    eng.Step();
    const Vec3 last = Shown();
    const Quat lastRotation = main->transform().Rotation();
    Destroy(&target);
    eng.Run(3);
    // Both targets read as null after the object is destroyed, so the camera does not go on using
    // a dead transform.
    EXPECT_EQ(v.Follow(), nullptr);
    EXPECT_EQ(v.LookAt(), nullptr);
    EXPECT_NEAR(glm::length(Shown() - last), 0.0f, kEps);
    EXPECT_NEAR(glm::length(Shown() - Vec3(6, 0, -5)), 0.0f, kEps);
    // The aim holds too: losing the target does not turn the camera back to a default direction.
    EXPECT_NEAR(Mathf::Angle(main->transform().Rotation(), lastRotation), 0.0f, 0.01f);

    v.SetFollow(nullptr);  // clearing on purpose behaves the same
    eng.Step();
    EXPECT_NEAR(glm::length(Shown() - last), 0.0f, kEps);
}

TEST_F(Cameras, ShakeOffsetMovesTheShownPositionOnlyWhileSet) {
    VirtualCamera& v = Vcam("Shaken", 10, {1, 1, 1});
    v.SetShakeOffset({0.5f, 0, 0});
    eng.Step();
    // The offset is added to the shown position: 1 + 0.5 = 1.5.
    EXPECT_NEAR(Shown().x, 1.5f, kEps);
    v.SetShakeOffset({0, 0, 0});
    eng.Step();
    EXPECT_NEAR(Shown().x, 1.0f, kEps) << "the shake does not accumulate into the camera's position";
}

// ---- the state machine, loaded from designer data ----

namespace {
// One object with the state machine and three camera children, told apart by their x: Normal 0,
// Boost 5, Win 9. WinCam has the highest designer priority, 12 against 10, so the machine has to
// raise another camera to show it.
nlohmann::json RigScene() {
    // The nested braces matter: a list of pairs that start with a string becomes a JSON object,
    // and the extra pair around it makes the array of components.
    auto vcam = [](const char* name, int priority, float x) {
        return nlohmann::json{
            {"name", name},
            {"position", {x, 0, 0}},
            {"components", {{{"type", "Engine::VirtualCamera"}, {"fields", {{"priority", priority}}}}}}};
    };
    // States are listed from most to least important. Normal has no conditions and so serves as
    // the fallback at the end. "Win" is not declared under parameters, but just named in a
    // condition.
    nlohmann::json machine = {
        {"type", "Engine::CameraStateMachine"},
        {"fields",
         {{"parameters", {{{"name", "Boost"}, {"value", false}}}},
          {"states",
           {{{"name", "Win"}, {"camera", {{"ref", "Rig/WinCam"}}}, {"conditions", {{{"parameter", "Win"}}}}},
            {{"name", "Boost"},
             {"camera", {{"ref", "Rig/BoostCam"}}},
             {"conditions", {{{"parameter", "Boost"}, {"value", true}}}}},
            {{"name", "Normal"}, {"camera", {{"ref", "Rig/NormalCam"}}}}}}}}};
    return {{"objects",
             {{{"name", "Rig"},
               {"components", {machine}},
               {"children",
                {vcam("NormalCam", 10, 0.0f), vcam("BoostCam", 10, 5.0f), vcam("WinCam", 12, 9.0f)}}}}}};
}
}  // namespace

TEST_F(Cameras, StateMachineSwitchesCamerasOnBoostAndGivesPrioritiesBack) {
    // The fixture's Main Camera and brain stay in use after this load, and show the rig's cameras.
    Scene& s = SceneManager::LoadFromJson(RigScene(), "Rig");
    auto* machine = s.Find("Rig")->GetComponent<CameraStateMachine>();
    ASSERT_NE(machine, nullptr);
    auto* normal = s.Find("Rig/NormalCam")->GetComponent<VirtualCamera>();
    auto* boost = s.Find("Rig/BoostCam")->GetComponent<VirtualCamera>();
    auto* win = s.Find("Rig/WinCam")->GetComponent<VirtualCamera>();
    eng.Step();
    EXPECT_EQ(machine->ActiveState(), "Normal");
    EXPECT_EQ(brain->ActiveCamera(), normal) << "the state lifts its camera over higher designer priorities";
    EXPECT_GT(normal->Priority(), win->Priority());

    machine->SetBool("Boost", true);
    // SetBool picks the state at once, but the brain changes its choice in the next step.
    EXPECT_EQ(machine->ActiveState(), "Boost");
    EXPECT_EQ(machine->ActiveCamera(), boost);
    eng.Step();
    EXPECT_EQ(brain->ActiveCamera(), boost);
    EXPECT_NEAR(Shown().x, 5.0f, kEps);
    EXPECT_EQ(normal->Priority(), 10) << "the left state's camera has its designer priority back";

    // Boost's condition fails, Win's flag is unset, and the list falls through to Normal.
    machine->SetBool("Boost", false);
    eng.Step();
    EXPECT_EQ(brain->ActiveCamera(), normal);
    EXPECT_EQ(boost->Priority(), 10);
    EXPECT_TRUE(machine->HasParameter("Win")) << "parameters named in conditions exist";
}

TEST_F(Cameras, StateMachineOrderDecidesBetweenFlagsAndPlayJumpsUntilTheNextEvaluation) {
    Scene& s = SceneManager::LoadFromJson(RigScene(), "Rig");
    auto* machine = s.Find("Rig")->GetComponent<CameraStateMachine>();
    eng.Step();
    machine->SetBool("Boost", true);
    machine->SetBool("Win", true);
    // Both conditions hold now; Win comes before Boost in the list, whatever the order of the
    // calls.
    EXPECT_EQ(machine->ActiveState(), "Win") << "the earlier state in the list wins";

    EXPECT_TRUE(machine->Play("Normal"));
    EXPECT_EQ(machine->ActiveState(), "Normal");
    EXPECT_TRUE(machine->GetBool("Win")) << "playing a state leaves the flags set";
    // The step evaluates the conditions again, and the Win flag that is still set takes the state
    // back.
    eng.Step();
    EXPECT_EQ(machine->ActiveState(), "Win");

    // Setting an unknown name reports it and does not create the parameter.
    machine->SetBool("Speed", true);
    EXPECT_FALSE(machine->HasParameter("Speed"));
    EXPECT_TRUE(Console::Contains("no bool parameter \"Speed\""));
    // An unknown state is answered with false.
    EXPECT_FALSE(machine->Play("Dance"));
}

TEST_F(Cameras, BadStateDataIsRefusedNamingTheField) {
    nlohmann::json doc = RigScene();
    // Adds a misspelled key beside the right one in the second state, Boost. The state would work
    // without it, so the refusal is due to the unknown key.
    doc["objects"][0]["components"][0]["fields"]["states"][1]["camra"] =
        nlohmann::json{{"ref", "Rig/BoostCam"}};
    try {
        SceneManager::LoadFromJson(doc, "BadRig");
        FAIL() << "the unknown state field was accepted";
    } catch (const LoadError& e) {
        // The message has to carry the path with the index counted from 0, so a designer can find
        // the entry.
        EXPECT_NE(std::string(e.what()).find("states[1].camra"), std::string::npos) << e.what();
    }
    // The refused load leaves no scene behind under that name.
    EXPECT_EQ(SceneManager::GetSceneByName("BadRig"), nullptr);
}
