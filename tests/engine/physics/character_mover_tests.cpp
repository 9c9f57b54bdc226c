/*
 * Drives a CharacterMover through small World scenes at 60 frames a second and checks where it
 * ends up, whether it is grounded and how it turns. The fixture supplies a wide floor with its top
 * at y = 0, and the tests add static boxes, a trigger or a kinematic body around the mover. Move
 * takes a displacement for the frame, not a velocity, so speeds are multiplied by the frame time
 * first. Some tests follow it with World::StepFixed, while others call Move alone. FacingRotation
 * is static and is tested without a world.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/physics/character_mover.hpp"
#include "engine/physics/world.hpp"

using namespace engine::physics;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

ColliderId StaticBox(World& world, glm::vec3 position, glm::vec3 halfExtents,
                     glm::quat rotation = {1, 0, 0, 0}) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box(halfExtents);
    d.pose = {position, rotation};
    return world.CreateCollider(d);
}

struct Walker : ::testing::Test {
    void SetUp() override { StaticBox(world, {0, -0.5f, 0}, {200, 0.5f, 200}); }

    // With the centre 1 m above the position and a height of 2 m, Position() is the point between
    // the feet and reads y = 0 on the floor.
    CharacterMoverDesc Desc(glm::vec3 feet = {0, 0, 0}) {
        CharacterMoverDesc d;
        d.radius = 0.5f;
        d.height = 2.0f;
        d.center = {0, 1, 0};
        d.position = feet;
        return d;
    }

    // Walks `frames` frames at `velocity` (m/s), running physics as the engine would.
    void Walk(CharacterMover& mover, glm::vec3 velocity, int frames) {
        for (int i = 0; i < frames; ++i) {
            mover.Move(velocity * kFrame, kFrame);
            world.StepFixed(kFrame);
        }
    }

    World world;
};

}  // namespace

TEST_F(Walker, FallsOntoTheGroundAndStaysGroundedWhileWalking) {
    CharacterMover mover(world, Desc({0, 2, 0}));
    EXPECT_FALSE(mover.IsGrounded());
    // The requested displacement is zero, so the 2 m drop has to come from the mover itself.
    Walk(mover, {0, 0, 0}, 60);
    EXPECT_TRUE(mover.IsGrounded());
    EXPECT_NEAR(mover.Position().y, 0.0f, 0.05f);
    // 120 frames are 2 s, so 3 m/s and 4 m/s give x = 6 and z = 8. Grounding is asserted in every
    // frame because a one-frame flicker would not show in the final state.
    for (int i = 0; i < 120; ++i) {
        mover.Move(glm::vec3(3, 0, 4) * kFrame, kFrame);
        ASSERT_TRUE(mover.IsGrounded()) << "frame " << i;
        ASSERT_NEAR(mover.Position().y, 0.0f, 0.05f);
    }
    EXPECT_NEAR(mover.Position().x, 6.0f, 0.05f);
    EXPECT_NEAR(mover.Position().z, 8.0f, 0.05f);
}

struct WallCase {
    const char* name;
    glm::vec3 velocity;  // m/s
    bool slides;         // oblique approach: must move along the wall
};

class WalkerWall : public Walker, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WalkerWall, NeverPassesThroughA45DegreeWall) {
    // A long wall across the path, turned 45 degrees about y; its near face faces -x-z.
    const glm::quat turn = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    const glm::vec3 wallCentre(0, 1, 8);
    StaticBox(world, wallCentre, {100, 2, 0.5f}, turn);
    const glm::vec3 n = turn * glm::vec3(0, 0, -1);
    CharacterMover mover(world, Desc());
    Walk(mover, {0, 0, 0}, 5);

    const glm::vec3 start = mover.Position();
    // The gap is checked each frame because the fast cases can jump the wall in one: 500 m/s is
    // 8.3 m per frame, while the capsule starts about 5.2 m from the face of a wall 1 m thick.
    for (int i = 0; i < 90; ++i) {
        mover.Move(GetParam().velocity * kFrame, kFrame);
        world.StepFixed(kFrame);
        const glm::vec3 centre = mover.Position() + glm::vec3(0, 1, 0);
        // The dot product is the distance from the wall's middle plane, and 0.5 removes its half
        // thickness. A touching capsule therefore has a gap equal to its radius, 0.5, with 3 cm of
        // tolerance.
        const float gap = glm::dot(centre - wallCentre, n) - 0.5f;  // to the wall face
        ASSERT_GE(gap, 0.5f - 0.03f) << "frame " << i << ": capsule inside or past the wall";
    }
    const glm::vec3 travelled = mover.Position() - start;
    if (GetParam().slides) {
        // Along the wall's tangent (-x +z) at about cos(45) of the speed.
        const glm::vec3 tangent = glm::normalize(glm::vec3(-1, 0, 1));
        // 90 frames last 1.5 s and the tangent gets about 0.7 of the speed; half of that is enough
        // to pass. At 5 m/s the bound is about 2.6 m.
        EXPECT_GT(glm::dot(travelled, tangent), 0.5f * 0.7f * glm::length(GetParam().velocity) * 1.5f);
    } else {
        // Contact comes after about 4.7 m; unblocked, even 50 m/s would cover 75 m.
        EXPECT_LT(glm::length(travelled), 10.0f);
    }
    EXPECT_TRUE(mover.IsGrounded());
}

INSTANTIATE_TEST_SUITE_P(All, WalkerWall,
                         ::testing::Values(WallCase{"oblique5", {0, 0, 5}, true},
                                           WallCase{"oblique50", {0, 0, 50}, true},
                                           WallCase{"headOn50", glm::vec3(50, 0, 50) * 0.7071f, false},
                                           WallCase{"headOn500", glm::vec3(500, 0, 500) * 0.7071f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Walker, ClimbsLowLedgesButNotHighOnes) {
    StaticBox(world, {0, 0.1f, 5}, {2, 0.1f, 1});   // 0.2 m ledge at z 4..6
    StaticBox(world, {10, 0.3f, 5}, {2, 0.3f, 1});  // 0.6 m block at z 4..6
    CharacterMover low(world, Desc({0, 0, 0}));
    CharacterMover high(world, Desc({10, 0, 0}));
    for (int i = 0; i < 60; ++i) {
        low.Move(glm::vec3(0, 0, 5) * kFrame, kFrame);
        high.Move(glm::vec3(0, 0, 5) * kFrame, kFrame);
    }
    // 5 m/s for one second ends at z = 5, the middle of the ledge, so the feet should stand at its
    // 0.2 m top.
    EXPECT_NEAR(low.Position().z, 5.0f, 0.05f);
    EXPECT_NEAR(low.Position().y, 0.2f, 0.05f);
    EXPECT_TRUE(low.IsGrounded());
    // The block's front is at z = 4, and the capsule radius of 0.5 stops the centre at 3.5.
    EXPECT_LT(high.Position().z, 3.5f + 0.05f);
    EXPECT_NEAR(high.Position().y, 0.0f, 0.05f);
}

TEST_F(Walker, SlopeLimitSeparatesRampsFromWalls) {
    auto climb = [&](float degrees, float x) {
        // A ramp rising along +z, its top surface tilted by `degrees`.
        const glm::quat tilt = glm::angleAxis(glm::radians(-degrees), glm::vec3(1, 0, 0));
        // The x offset keeps the two ramps apart, as both calls build into the same world.
        StaticBox(world, {x, -0.5f, 10}, {2, 0.5f, 8}, tilt);
        CharacterMover mover(world, Desc({x, 0, 0}));
        for (int i = 0; i < 180; ++i) mover.Move(glm::vec3(0, 0, 4) * kFrame, kFrame);
        return mover.Position().y;
    };
    // 12 m of walking reaches z = 12, where the 30 degree ramp (rising from z ~ 9.9) is ~1.2 m up.
    EXPECT_GT(climb(30.0f, 0.0f), 1.0f);
    // Walked up freely, the 60 degree ramp would be nearly 4 m high at z = 12, so staying below
    // 0.5 m means the slope was refused.
    EXPECT_LT(climb(60.0f, 20.0f), 0.5f);
}

TEST_F(Walker, TriggersSeeTheCharacter) {
    ColliderDesc t;
    t.shape = ShapeDesc::Box({1, 1, 1});
    t.pose.position = {0, 1, 5};
    t.isTrigger = true;
    const ColliderId trigger = world.CreateCollider(t);
    CharacterMover mover(world, Desc());
    int entered = 0;
    for (int i = 0; i < 120; ++i) {
        mover.Move(glm::vec3(0, 0, 5) * kFrame, kFrame);
        world.StepFixed(kFrame);
        world.DispatchTriggerEvents([&](const TriggerEvent& e) {
            entered +=
                e.phase == TriggerPhase::Entered && e.trigger == trigger && e.other == mover.Collider();
        });
    }
    // The capsule overlaps the box for about 3 m, or 36 frames, yet only the first contact may
    // count as Entered.
    EXPECT_EQ(entered, 1);
    EXPECT_GT(mover.Position().z, 8.0f);  // walked through: triggers do not block
}

TEST_F(Walker, KinematicPlatformPushesTheCharacterOut) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box({0.5f, 1, 2});
    d.pose.position = {-3, 1, 0};
    const ColliderId pusher = world.CreateCollider(d);
    RigidbodyDesc k;
    k.isKinematic = true;
    world.AttachRigidbody(pusher, k);
    CharacterMover mover(world, Desc());
    // The pusher advances 0.1 m per frame and its front meets the capsule after about 20 frames.
    // Move runs after the step with no displacement, so any motion in x comes from resolving the
    // overlap. The 0.12 tolerance is slightly more than one frame of pusher travel.
    for (int i = 1; i <= 60; ++i) {
        world.SetPose(pusher, Pose{{-3.0f + 0.1f * i, 1, 0}, {}});
        world.StepFixed(kFrame);
        mover.Move({0, 0, 0}, kFrame);
        const float pusherFront = -3.0f + 0.1f * i + 0.5f;
        ASSERT_GE(mover.Position().x - pusherFront, 0.5f - 0.12f) << "frame " << i;
    }
}

TEST(CharacterFacing, TurnsTowardsTravelAtMostByTheGivenAngle) {
    const glm::quat ahead(1, 0, 0, 0);
    // The upward 0.3 must be ignored: the result faces +x exactly and stays level.
    const glm::quat right = CharacterMover::FacingRotation(ahead, {1, 0.3f, 0}, 360.0f);
    const glm::vec3 f = right * glm::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);

    const glm::quat part = CharacterMover::FacingRotation(ahead, {1, 0, 0}, 30.0f);
    const glm::vec3 g = part * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::degrees(std::atan2(g.x, g.z)), 30.0f, 1e-3f);

    // Straight up or nothing: keep the current facing.
    const glm::quat same = CharacterMover::FacingRotation(part, {0, 1, 0}, 360.0f);
    // The absolute value is needed because q and -q are the same rotation.
    EXPECT_NEAR(std::abs(glm::dot(same, part)), 1.0f, 1e-6f);
}
