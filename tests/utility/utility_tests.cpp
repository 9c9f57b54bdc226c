// The designer helpers in a running engine with an empty scene: gravity of their own, the
// ragdoll batch settings and their log lines, the camera locks, and the looping tweens.
#include <gtest/gtest.h>

#include "Tamsel/Utility.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/tween.hpp"

using namespace engine;
using namespace Tamsel;

namespace {

// Runs the utility components in a live engine and checks what they leave behind in bodies, camera
// state, transforms and console lines. SetUp registers the component types before it loads an
// empty scene, so tests can build their objects from code and move time on with Steps. The console
// and the tween list are reached through static calls rather than through the engine member, so
// SetUp clears the lines and TearDown kills the tweens to keep one test out of the next. The
// number formatting test at the end needs no engine and stands outside the fixture.
struct Helpers : ::testing::Test {
    Engine eng;
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        RegisterPhysicsComponents();
        RegisterCameraComponents();
        RegisterUtilityTypes();
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Helpers");
    }
    void TearDown() override { Tweens::KillAll(); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) eng.Step();
    }
    static Rigidbody& Ball(const std::string& name, float mass, Transform* parent = nullptr) {
        GameObject& o = CreateObject(name, parent);
        o.AddComponent<SphereCollider>();
        auto& rb = o.AddComponent<Rigidbody>();
        rb.SetMass(mass);
        return rb;
    }
    // Counts exact matches of the whole line, so a repeated message counts once per time it was
    // logged.
    static int Logged(const std::string& text) {
        int n = 0;
        for (const auto& l : Console::Lines()) n += l.text == text;
        return n;
    }
};

TEST_F(Helpers, CustomGravityReplacesTheEngineGravityWhateverTheMass) {
    // The expected velocity equals g because g is an acceleration: a mass of 50 must still reach
    // -9.8. The zero row would expose leftover engine gravity, and the positive row must rise.
    struct Case {
        float g, mass, velocityAfterOneSecond;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {-9.8f, 1.0f, -9.8f}, {-9.8f, 50.0f, -9.8f}, {3.0f, 2.0f, 3.0f}};
    for (const auto& c : cases) {
        Rigidbody& rb = Ball("Ball", c.mass);
        // Added to the inactive ball after its body (the edit-time fill finds that), then
        // created by the activation with the designer's g.
        rb.gameObject().SetActive(false);
        auto& gravity = rb.gameObject().AddComponent<CustomGravity>();
        gravity.g = c.g;
        rb.gameObject().SetActive(true);
        gravity.g = 100.0f;  // read only at creation: no effect now
        EXPECT_FALSE(rb.UseGravity());
        // Sixty steps make up the one second that the expected velocities assume.
        Steps(60);
        EXPECT_NEAR(rb.Velocity().y, c.velocityAfterOneSecond, 0.05f) << "g " << c.g << " mass " << c.mass;
        // Removed at once so that the next case starts without this ball in the scene.
        DestroyImmediate(&rb.gameObject());
    }
}

TEST_F(Helpers, RagdollSetterWalksTheActiveRagdollAndLogsEachBatch) {
    GameObject& root = CreateObject("Ragdoll");
    root.AddComponent<BoxCollider>();
    Rigidbody& hips = root.AddComponent<Rigidbody>();
    hips.SetMass(3.0f);
    Rigidbody& arm = Ball("Arm", 0.5f, &root.transform());
    arm.gameObject().AddComponent<CharacterJoint>().SetConnectedBody(&hips);
    Rigidbody& hidden = Ball("Hidden", 1.0f, &root.transform());
    hidden.gameObject().SetActive(false);
    auto& setter = root.AddComponent<RagdollSetter>();

    // Each call multiplies the current mass, so the factors compound: the hips go 3, 6, 12 and the
    // arm 0.5, 1, 2.
    setter.ChangeMasses(2.0f);
    setter.ChangeMasses(2.0f);
    EXPECT_FLOAT_EQ(hips.Mass(), 12.0f) << "twice by 2 is four times";
    EXPECT_FLOAT_EQ(arm.Mass(), 2.0f);
    EXPECT_FLOAT_EQ(hidden.Mass(), 1.0f) << "inactive parts are left alone";
    // One line per call, not per body: two calls over two active bodies give 2, not 4.
    EXPECT_EQ(Logged("Rigidbody Mass Updated By factor 2"), 2);
    setter.ChangeMasses(0.1f);
    EXPECT_EQ(Logged("Rigidbody Mass Updated By factor 0.1"), 1) << "numbers in shortest form";

    setter.isTrigger = true;
    setter.isKinematic = true;
    setter.drag = 1.5f;
    setter.enableProjection = true;
    // Drops the mass lines logged above, so the count and the indexes below cover UpdateAll alone.
    Console::ClearLines();
    setter.UpdateAll();
    EXPECT_TRUE(root.GetComponent<Collider>()->IsTrigger()) << "the root's own collider too";
    EXPECT_TRUE(arm.gameObject().GetComponent<Collider>()->IsTrigger());
    EXPECT_TRUE(hips.IsKinematic());
    EXPECT_FLOAT_EQ(arm.Drag(), 1.5f);
    EXPECT_TRUE(arm.gameObject().GetComponent<CharacterJoint>()->EnableProjection());
    // Asserts instead of expecting, because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(Console::Lines().size(), 3u);
    EXPECT_EQ(Console::Lines()[0].text, "Rigidbody Updated!");
    EXPECT_EQ(Console::Lines()[1].text, "Colliders Updated!");
    EXPECT_EQ(Console::Lines()[2].text, "Joints Updated!");

    // The objects are fetched first because DeleteAll destroys the arm's body, after which the
    // reference `arm` must not be used.
    GameObject& armObject = arm.gameObject();
    GameObject& hiddenObject = hidden.gameObject();
    EXPECT_TRUE(setter.CallMethod("DeleteAll"));
    EXPECT_EQ(root.GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(armObject.GetComponent<CharacterJoint>(), nullptr) << "gone at once, not at the frame's end";
    EXPECT_EQ(armObject.GetComponent<Collider>(), nullptr);
    EXPECT_NE(hiddenObject.GetComponent<Rigidbody>(), nullptr);
}

TEST_F(Helpers, CameraLocksPinOneCoordinateAfterTheBodyOnlyWhileEnabled) {
    GameObject& target = CreateObject("Target");
    target.transform().SetPosition({1, 3, 2});
    GameObject& cam = CreateObject("CM");
    auto& vc = cam.AddComponent<VirtualCamera>();
    vc.SetFollow(&target.transform());
    vc.followOffset = {0, 5, -10};
    auto& lockY = cam.AddComponent<LockCameraY>();
    auto& lockX = cam.AddComponent<LockCameraX>();
    lockX.m_XPosition = -4.0f;
    vc.ForceCameraState(0.02f);
    // The body alone would give (1, 3, 2) + (0, 5, -10) = (1, 8, -8). The locks then replace x
    // with -4 and y with 10, the height LockCameraY has without being set here.
    EXPECT_EQ(vc.State().rawPosition, glm::vec3(-4, 10, -8));
    lockY.SetEnabled(false);
    // Only y falls back, to 3 + 5 = 8; the x lock is still enabled and keeps -4.
    vc.ForceCameraState(0.02f);
    EXPECT_EQ(vc.State().rawPosition, glm::vec3(-4, 8, -8)) << "the body's own height again";
}

TEST_F(Helpers, LoopingTweensStartOnTheFirstFrameAndSwingBack) {
    GameObject& still = CreateObject("Still");
    still.transform().SetLocalScale({2, 2, 2});
    auto& scale = still.AddComponent<AutoScale>();
    scale.useScaleFactor = true;
    scale.scaleFactor = 1.0f;
    GameObject& mover = CreateObject("Mover");
    mover.transform().SetPosition({0, 1, 0});
    auto& loop = mover.AddComponent<MoveLoop>();
    loop.moveOffset = {0, 0, 3};
    loop.duration = 1.0f;
    // The tweens start during this frame, so it is stepped apart from the 60 that span one
    // duration.
    Steps(1);
    Steps(60);
    EXPECT_NEAR(mover.transform().Position().z, 3.0f, 0.06f) << "out after one duration";
    Steps(60);
    EXPECT_NEAR(mover.transform().Position().z, 0.0f, 0.06f) << "and back (yoyo)";
    EXPECT_EQ(still.transform().LocalScale(), glm::vec3(2.0f)) << "a factor of 1 shows no motion";
}

TEST(ShortestFloat, ReadsBackAsTheSameNumber) {
    // 0.1 has no exact float form, so its row shows that the stray digits are dropped, while
    // 1.5625 must keep all of its decimals.
    const std::pair<float, const char*> cases[] = {
        {2.0f, "2"}, {0.1f, "0.1"}, {1.5625f, "1.5625"}, {-3.0f, "-3"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(ShortestFloat(v), text);
}

}  // namespace
