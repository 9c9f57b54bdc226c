/*
 * Checks the physics world through its public calls: a test builds its own World, adds colliders,
 * attaches rigidbodies to those that should move, typically runs fixed steps of 0.02 s and
 * compares poses, velocities or hits with values worked out by hand. A collider without a
 * rigidbody is static, so the attach call has to come before forces or velocities. The character
 * joint test alone goes through to the Bullet objects underneath, to ask whether two linked bodies
 * may collide.
 */
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/world.hpp"

using namespace engine::physics;

namespace {

ColliderDesc BoxAt(glm::vec3 position, glm::vec3 halfExtents = glm::vec3(0.5f)) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box(halfExtents);
    d.pose.position = position;
    return d;
}

ColliderId Floor(World& world) {
    // The slab is 1 m thick and centred at -0.5, so its top is at y = 0.
    return world.CreateCollider(BoxAt({0, -0.5f, 0}, {50, 0.5f, 50}));
}

}  // namespace

struct ForceCase {
    ForceMode mode;
    float expectedDeltaV;  // for a 10 N-ish push on a 2 kg body over one 0.02 s step
};

class ForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModes, GiveTextbookVelocityChangeForTwoKilograms) {
    World world;
    const ColliderId body = world.CreateCollider(BoxAt({0, 10, 0}));
    RigidbodyDesc rb;
    rb.mass = 2.0f;
    rb.useGravity = false;
    ASSERT_TRUE(world.AttachRigidbody(body, rb));
    world.AddForce(body, {10, 0, 0}, GetParam().mode);
    world.Step(World::kFixedDeltaTime);
    EXPECT_NEAR(world.Velocity(body).x, GetParam().expectedDeltaV, 1e-4f);
    EXPECT_NEAR(world.Velocity(body).y, 0.0f, 1e-6f);
    // Forces last one step only; impulses and velocity changes are not repeated.
    world.Step(World::kFixedDeltaTime);
    EXPECT_NEAR(world.Velocity(body).x, GetParam().expectedDeltaV, 1e-4f);
}

// With 10 units on 2 kg, Force gives 10 / 2 * 0.02 = 0.1 m/s and Impulse 10 / 2 = 5, while
// Acceleration gives 0.2 and VelocityChange 10 because those two leave mass out. A Force that
// carried over into the second step would show up as 0.2.
INSTANTIATE_TEST_SUITE_P(All, ForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, 10.0f / 2.0f * 0.02f},
                                           ForceCase{ForceMode::Acceleration, 10.0f * 0.02f},
                                           ForceCase{ForceMode::Impulse, 10.0f / 2.0f},
                                           ForceCase{ForceMode::VelocityChange, 10.0f}));

TEST(World, GravityPullsOnlyBodiesThatUseIt) {
    World world;
    const ColliderId falling = world.CreateCollider(BoxAt({0, 10, 0}));
    const ColliderId floating = world.CreateCollider(BoxAt({5, 10, 0}));
    world.AttachRigidbody(falling, RigidbodyDesc{});
    RigidbodyDesc noGravity;
    noGravity.useGravity = false;
    world.AttachRigidbody(floating, noGravity);
    for (int i = 0; i < 50; ++i) world.Step(World::kFixedDeltaTime);
    EXPECT_NEAR(world.Velocity(falling).y, -9.81f, 0.05f);
    EXPECT_FLOAT_EQ(world.GetPose(floating).position.y, 10.0f);
    EXPECT_FLOAT_EQ(world.Velocity(floating).y, 0.0f);

    // Switching it on at run time lets it fall from there.
    world.SetUseGravity(floating, true);
    world.Step(World::kFixedDeltaTime);
    EXPECT_LT(world.Velocity(floating).y, 0.0f);
}

TEST(World, BodyComesToRestOnFloorAndPoseExcludesCentreOffset) {
    World world;
    Floor(world);
    ColliderDesc d = BoxAt({0, 3, 0});
    d.center = {0, 0.5f, 0};  // box bottom at the object origin
    const ColliderId body = world.CreateCollider(d);
    world.AttachRigidbody(body, RigidbodyDesc{});
    for (int i = 0; i < 200; ++i) world.Step(World::kFixedDeltaTime);
    // The box's centre rests at 0.5, but the pose is the object origin, 0.5 lower, so 0 is
    // expected. Without taking the offset out, it would read 0.5.
    EXPECT_NEAR(world.GetPose(body).position.y, 0.0f, 0.05f);
}

TEST(World, ScaleMultipliesSizeAndCentre) {
    World world;
    ColliderDesc d = BoxAt({0, 0, 0});
    d.center = {0, 1, 0};
    d.scale = {2, 2, 2};
    const ColliderId box = world.CreateCollider(d);
    auto hit = world.Raycast({0, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 3.0f, 1e-3f);  // centre 2, half extent 1

    // Rescaling in place has to update both size and offset: the top is now 1 + 0.5 = 1.5, while
    // the pose stays at 0 because the offset isn't part of it.
    world.SetScale(box, {1, 1, 1});
    hit = world.Raycast({0, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(world.GetPose(box).position.y, 0.0f);
}

TEST(World, FrozenRotationKeepsOrientationUnderTorque) {
    World world;
    const ColliderId body = world.CreateCollider(BoxAt({0, 5, 0}));
    RigidbodyDesc rb;
    rb.useGravity = false;
    rb.constraints = kFreezeRotationX | kFreezeRotationZ;
    world.AttachRigidbody(body, rb);
    // All three axes get the same push, and y is left free, which shows that freezing works per
    // axis. VelocityChange leaves inertia out, so the turn about y starts near 5 rad/s and 1 is a
    // loose bound.
    world.AddTorque(body, {5, 5, 5}, ForceMode::VelocityChange);
    for (int i = 0; i < 10; ++i) world.Step(World::kFixedDeltaTime);
    const glm::vec3 w = world.AngularVelocity(body);
    EXPECT_FLOAT_EQ(w.x, 0.0f);
    EXPECT_FLOAT_EQ(w.z, 0.0f);
    EXPECT_GT(w.y, 1.0f);
}

TEST(World, DragSlowsByTheDocumentedLaw) {
    World world;
    const ColliderId body = world.CreateCollider(BoxAt({0, 5, 0}));
    RigidbodyDesc rb;
    rb.useGravity = false;
    rb.drag = 5.0f;
    world.AttachRigidbody(body, rb);
    world.SetVelocity(body, {10, 0, 0});
    world.Step(World::kFixedDeltaTime);
    // This gives 10 / 1.1 = 9.09. The tolerance of 0.01 is tight enough to tell it from 10 * (1 -
    // 0.1) = 9.0 and from exponential decay, 9.05.
    EXPECT_NEAR(world.Velocity(body).x, 10.0f / (1.0f + 5.0f * 0.02f), 0.01f);
}

TEST(World, KinematicBodyPushesDynamicBody) {
    World world;
    const ColliderId pusher = world.CreateCollider(BoxAt({0, 0.5f, 0}));
    RigidbodyDesc k;
    k.isKinematic = true;
    world.AttachRigidbody(pusher, k);
    // The facing sides start 0.2 apart, at 0.5 and 0.7, so the pusher makes contact at about its
    // fourth move of 0.05. Gravity is off because there is no floor to carry the box.
    const ColliderId box = world.CreateCollider(BoxAt({1.2f, 0.5f, 0}));
    RigidbodyDesc d;
    d.useGravity = false;
    world.AttachRigidbody(box, d);
    for (int i = 1; i <= 30; ++i) {
        world.SetPose(pusher, Pose{{0.05f * i, 0.5f, 0}, {}});
        world.Step(World::kFixedDeltaTime);
    }
    EXPECT_EQ(world.GetBodyType(pusher), BodyType::Kinematic);
    EXPECT_NEAR(world.GetPose(pusher).position.x, 1.5f, 1e-5f);
    // The pusher's front ends at 2.0, which puts a box just touching it at 2.5; 2.4 leaves room
    // for slight penetration.
    EXPECT_GT(world.GetPose(box).position.x, 2.4f);
}

TEST(World, StepFixedRunsFiftyStepsPerSecondAndCapsLongFrames) {
    World world;
    int steps = 0;
    // A frame of 1/60 s is shorter than a step, so the time left over must be carried from call to
    // call. One second then yields 1 / 0.02 = 50 steps.
    for (int i = 0; i < 60; ++i) steps += world.StepFixed(1.0f / 60.0f);
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(world.StepFixed(0.0f), 0);
    world.SetMaxStepsPerFrame(4);
    EXPECT_EQ(world.StepFixed(1.0f), 4);
    EXPECT_LT(world.Accumulator(), World::kFixedDeltaTime);  // the rest of the long frame is dropped
}

TEST(World, RemovedIdsGoStaleAndSlotsAreReused) {
    World world;
    const ColliderId a = world.CreateCollider(BoxAt({0, 0, 0}));
    world.RemoveCollider(a);
    EXPECT_FALSE(world.Contains(a));
    const ColliderId b = world.CreateCollider(BoxAt({0, 0, 0}));
    // The first slot is free again, so an id made of the slot alone would equal the old one, and
    // the stale SetPose below would move the new box.
    EXPECT_NE(a, b);
    EXPECT_TRUE(world.Contains(b));
    world.SetPose(a, Pose{{5, 5, 5}, {}});  // stale: ignored
    EXPECT_FLOAT_EQ(world.GetPose(b).position.x, 0.0f);
    EXPECT_EQ(world.ColliderCount(), 1u);
}

// Bodies leave Bullet's list of moving bodies by their remembered place: whatever the order of
// removals, disables and type switches, every body still in the world keeps being simulated
// and none that left is.
TEST(World, MovingBodiesLeavingInAnyOrderLeaveTheOthersSimulated) {
    World world;
    std::vector<ColliderId> ids;
    for (int i = 0; i < 12; ++i) {
        ids.push_back(world.CreateCollider(BoxAt({i * 3.0f, 10, 0})));
        ASSERT_TRUE(world.AttachRigidbody(ids.back(), RigidbodyDesc{}));
    }
    const ColliderId still = world.CreateCollider(BoxAt({0, 20, 9}));  // static: never listed
    world.RemoveCollider(ids[0]);                                      // the first
    world.RemoveCollider(ids[11]);                                     // the last
    world.RemoveCollider(ids[5]);                                      // one in the middle
    world.SetEnabled(ids[3], false);  // out and back in: listed again at the end
    world.SetEnabled(ids[3], true);
    world.SetKinematic(ids[7], true);  // kinematic bodies are listed too
    world.SetKinematic(ids[7], false);
    world.SetEnabled(ids[9], false);
    world.RemoveCollider(ids[1]);
    for (int i = 0; i < 10; ++i) world.Step(World::kFixedDeltaTime);
    // Ten steps make 0.2 s, about -1.96 m/s in free fall; a body missing from the moving list
    // would still be at 0.
    for (int i : {2, 3, 4, 6, 7, 8, 10}) EXPECT_LT(world.Velocity(ids[i]).y, -1.0f) << "body " << i;
    EXPECT_FLOAT_EQ(world.GetPose(ids[9]).position.y, 10.0f);  // disabled: left alone
    EXPECT_FLOAT_EQ(world.GetPose(still).position.y, 20.0f);
    for (int i : {10, 2, 8, 3, 9, 4, 7, 6}) world.RemoveCollider(ids[i]);
    world.Step(World::kFixedDeltaTime);
    EXPECT_EQ(world.ColliderCount(), 1u);
}

TEST(World, InvalidDescriptionsAreRefused) {
    World world;
    ColliderDesc d = BoxAt({0, 0, 0});
    d.layer = 32;
    EXPECT_EQ(world.CreateCollider(d), kNoCollider);
    // The layer is put back so that the negative radius is the only reason left for refusal.
    d.layer = 0;
    d.shape = ShapeDesc::Sphere(-1.0f);
    EXPECT_EQ(world.CreateCollider(d), kNoCollider);
    const ColliderId ok = world.CreateCollider(BoxAt({0, 0, 0}));
    RigidbodyDesc rb;
    rb.mass = 0.0f;
    EXPECT_FALSE(world.AttachRigidbody(ok, rb));
    EXPECT_EQ(world.GetBodyType(ok), BodyType::Static);
}

TEST(World, BouncinessCombinesByTheStrongerMode) {
    // A ball dropped on a floor: Maximum on one side beats Average on the other.
    auto reboundSpeed = [](CombineMode mode) {
        World world;
        ColliderDesc floor = BoxAt({0, -0.5f, 0}, {10, 0.5f, 10});
        floor.material.bounciness = 0.0f;
        world.CreateCollider(floor);
        ColliderDesc ball;
        ball.shape = ShapeDesc::Sphere(0.5f);
        ball.pose.position = {0, 2, 0};
        ball.material.bounciness = 1.0f;
        // With 0 on the floor and 1 on the ball, Maximum gives 1 and Minimum gives 0.
        ball.material.bounceCombine = mode;
        const ColliderId id = world.CreateCollider(ball);
        world.AttachRigidbody(id, RigidbodyDesc{});
        float best = 0.0f;
        for (int i = 0; i < 100; ++i) {
            world.Step(World::kFixedDeltaTime);
            // Falling gives negative y, so best keeps the highest upward speed. The ball drops 1.5
            // m before contact, which gives sqrt(2 * 9.81 * 1.5) = 5.4 m/s, and does so within the
            // first 0.6 s of the 2 s run.
            best = std::max(best, world.Velocity(id).y);
        }
        return best;
    };
    const float maximum = reboundSpeed(CombineMode::Maximum);
    const float minimum = reboundSpeed(CombineMode::Minimum);
    EXPECT_GT(maximum, 4.0f);  // nearly elastic: hits at ~5.4 m/s
    EXPECT_LT(minimum, 0.5f);
}

TEST(World, CharacterJointHoldsBodyAndPreprocessingStopsLinkedCollisions) {
    World world;
    const ColliderId upper = world.CreateCollider(BoxAt({0, 5, 0}, {0.2f, 0.5f, 0.2f}));
    RigidbodyDesc k;
    k.isKinematic = true;
    world.AttachRigidbody(upper, k);
    const ColliderId lower = world.CreateCollider(BoxAt({0, 3.9f, 0}, {0.2f, 0.5f, 0.2f}));
    world.AttachRigidbody(lower, RigidbodyDesc{});
    CharacterJointDesc j;
    j.body = lower;
    j.connectedBody = upper;
    // The anchor is in the lower body's own space: 3.9 + 0.55 = 4.45, the middle of the 0.1 gap
    // between the boxes.
    j.anchor = {0, 0.55f, 0};
    j.axis = {0, 1, 0};
    j.swingAxis = {1, 0, 0};
    j.enableProjection = true;
    const JointId joint = world.AddCharacterJoint(j);
    ASSERT_NE(joint, kNoJoint);
    for (int i = 0; i < 100; ++i) world.Step(World::kFixedDeltaTime);
    // Hanging from the kinematic upper body instead of falling away.
    EXPECT_NEAR(world.GetPose(lower).position.y, 3.9f, 0.1f);
    EXPECT_TRUE(world.Joint(joint)->enablePreprocessing);
    // This joint is the only one in the world, so it is constraint 0. It is fetched afresh after
    // the switch instead of being kept, so the test holds even if the switch replaces the
    // constraint.
    EXPECT_TRUE(world.Native()->getConstraint(0)->getRigidBodyA().checkCollideWith(
                    &world.Native()->getConstraint(0)->getRigidBodyB()) == false);
    world.SetJointPreprocessing(joint, false);
    EXPECT_TRUE(world.Native()->getConstraint(0)->getRigidBodyA().checkCollideWith(
        &world.Native()->getConstraint(0)->getRigidBodyB()));

    // Removing the connected body takes the joint with it; the lower body falls.
    world.RemoveCollider(upper);
    EXPECT_FALSE(world.Joint(joint));
    // 0.4 s of free fall is about 0.8 m, which takes the body to about 3.1.
    for (int i = 0; i < 20; ++i) world.Step(World::kFixedDeltaTime);
    EXPECT_LT(world.GetPose(lower).position.y, 3.5f);
}

TEST(World, JointProjectionPullsDriftedBodyBack) {
    World world;
    const ColliderId anchor = world.CreateCollider(BoxAt({0, 5, 0}, {0.2f, 0.2f, 0.2f}));
    RigidbodyDesc k;
    k.isKinematic = true;
    world.AttachRigidbody(anchor, k);
    const ColliderId body = world.CreateCollider(BoxAt({0, 4, 0}, {0.2f, 0.2f, 0.2f}));
    world.AttachRigidbody(body, RigidbodyDesc{});
    CharacterJointDesc j;
    j.body = body;
    j.connectedBody = anchor;
    // Body centre 4 plus anchor 1 puts the joint at y = 5, the centre of the body it hangs from.
    j.anchor = {0, 1, 0};
    j.enableProjection = true;
    j.projectionDistance = 0.05f;
    world.AddCharacterJoint(j);
    world.SetPose(body, Pose{{3, 4, 0}, {}});  // yank it far away
    world.Step(World::kFixedDeltaTime);
    const Pose p = world.GetPose(body);
    // The pull may also turn the body, so the anchor point is carried through its rotation rather
    // than read off the position. The yank left it 3 m out; one step has to bring it within the
    // projection distance of 0.05, plus 0.01 slack.
    const glm::vec3 anchorWorld = p.position + p.rotation * glm::vec3(0, 1, 0);
    EXPECT_LT(glm::length(anchorWorld - glm::vec3(0, 5, 0)), 0.06f);
}
