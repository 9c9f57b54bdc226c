/*
 * Checks when trigger overlaps are reported as entered and exited, using a static trigger box and
 * a kinematic ball. Events pile up in the world as steps run and stay there until dispatched, so
 * the fixture's helper pairs one step with one dispatch to see a single step's events. The tests
 * change a pose, trigger flag, layer rule or enabled state and count what the following steps
 * report. Two tests call Step directly, because they need events left in the queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/world.hpp"

using namespace engine::physics;

namespace {

// A static trigger box at the origin and a kinematic ball the test moves along x.
struct TriggerScene : ::testing::Test {
    // The ball starts clear of the trigger: its near side is at x = -4.75 and the box face at x =
    // -1. The trigger gets no rigidbody and so stays static, while the ball needs one to count as
    // a moving side.
    void SetUp() override {
        ColliderDesc t;
        t.shape = ShapeDesc::Box(glm::vec3(1.0f));
        t.isTrigger = true;
        t.userId = 100;
        trigger = world.CreateCollider(t);
        ColliderDesc b;
        b.shape = ShapeDesc::Sphere(0.25f);
        b.pose.position = {-5, 0, 0};
        b.userId = 200;
        ball = world.CreateCollider(b);
        RigidbodyDesc k;
        k.isKinematic = true;
        world.AttachRigidbody(ball, k);
    }

    void MoveBallTo(float x) { world.SetPose(ball, Pose{{x, 0, 0}, {}}); }

    // Steps once and returns the events of that step.
    std::vector<TriggerEvent> StepEvents() {
        // Dispatching empties the queue, so the next call starts from nothing and an event can't
        // be counted twice.
        world.Step(World::kFixedDeltaTime);
        std::vector<TriggerEvent> out;
        world.DispatchTriggerEvents([&](const TriggerEvent& e) { out.push_back(e); });
        return out;
    }

    int CountOver(int steps, TriggerPhase phase) {
        int n = 0;
        for (int i = 0; i < steps; ++i)
            for (const auto& e : StepEvents()) n += e.phase == phase;
        return n;
    }

    World world;
    ColliderId trigger = kNoCollider;
    ColliderId ball = kNoCollider;
};

}  // namespace

TEST_F(TriggerScene, EntersOncePerEntryAndExitsOnLeaving) {
    EXPECT_TRUE(StepEvents().empty());
    MoveBallTo(0);
    const auto entered = StepEvents();
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].phase, TriggerPhase::Entered);
    EXPECT_EQ(entered[0].trigger, trigger);
    EXPECT_EQ(entered[0].other, ball);
    EXPECT_EQ(entered[0].triggerUserId, 100u);
    EXPECT_EQ(entered[0].otherUserId, 200u);

    // Staying inside for many steps, even while moving, repeats nothing.
    for (int i = 0; i < 100; ++i) {
        MoveBallTo(0.5f * std::sin(i * 0.3f));
        EXPECT_TRUE(StepEvents().empty()) << "step " << i;
    }

    MoveBallTo(5);
    const auto left = StepEvents();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].phase, TriggerPhase::Exited);

    MoveBallTo(0);
    EXPECT_EQ(CountOver(1, TriggerPhase::Entered), 1);
}

TEST_F(TriggerScene, KinematicMoveThroughTriggerIsSeenAtTheStepItArrives) {
    // Moving in small steps: entered when first overlapping, not before.
    int enteredAt = -1;
    for (int i = 0; i <= 40 && enteredAt < 0; ++i) {
        // At i = 14 the ball is at -1.5 with a gap of 0.25; at i = 15 its side just reaches the
        // face, so touching has to count as overlapping.
        MoveBallTo(-5.0f + 0.25f * i);
        for (const auto& e : StepEvents())
            if (e.phase == TriggerPhase::Entered) enteredAt = i;
    }
    // The ball (radius 0.25) first overlaps the box (half extent 1) at x = -1.25: i = 15.
    EXPECT_EQ(enteredAt, 15);
}

TEST_F(TriggerScene, TriggerSwitchedOffEndsOverlapAndOnStartsAnother) {
    MoveBallTo(0);
    EXPECT_EQ(CountOver(1, TriggerPhase::Entered), 1);
    world.SetTrigger(trigger, false);
    const auto off = StepEvents();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].phase, TriggerPhase::Exited);
    EXPECT_EQ(CountOver(20, TriggerPhase::Entered), 0);
    world.SetTrigger(trigger, true);
    EXPECT_EQ(CountOver(20, TriggerPhase::Entered), 1);
}

TEST_F(TriggerScene, SolidColliderMadeTriggerReportsWhatIsInside) {
    // Switched off before the move, so the ball gets in without an overlap being on record;
    // turning the flag back on has to find it with no further movement.
    world.SetTrigger(trigger, false);
    MoveBallTo(0);
    EXPECT_EQ(CountOver(5, TriggerPhase::Entered), 0);
    world.SetTrigger(trigger, true);
    EXPECT_EQ(CountOver(5, TriggerPhase::Entered), 1);
}

TEST_F(TriggerScene, DisabledColliderEndsOverlapWithoutEnteringAgainUntilEnabled) {
    MoveBallTo(0);
    EXPECT_EQ(CountOver(1, TriggerPhase::Entered), 1);
    world.SetEnabled(ball, false);
    EXPECT_EQ(CountOver(1, TriggerPhase::Exited), 1);
    EXPECT_EQ(CountOver(20, TriggerPhase::Entered), 0);
    world.SetEnabled(ball, true);
    EXPECT_EQ(CountOver(1, TriggerPhase::Entered), 1);
}

TEST_F(TriggerScene, LayerMatrixKeepsLayersApart) {
    world.SetLayer(ball, 3);
    // The trigger's layer was left at its default, and the pair (0, 3) covers it. Allowing the
    // pair later has to report a ball that is already inside.
    world.SetLayerCollision(0, 3, false);
    MoveBallTo(0);
    EXPECT_EQ(CountOver(5, TriggerPhase::Entered), 0);
    world.SetLayerCollision(0, 3, true);
    EXPECT_EQ(CountOver(5, TriggerPhase::Entered), 1);
}

TEST_F(TriggerScene, StaticColliderInStaticTriggerReportsNothing) {
    // Neither collider made here gets a rigidbody, so both are static. They lie wholly inside the
    // scene's trigger, and the ball stays far away at x = -5.
    ColliderDesc wall;
    wall.shape = ShapeDesc::Box(glm::vec3(0.5f));
    world.CreateCollider(wall);
    ColliderDesc otherTrigger = wall;
    otherTrigger.isTrigger = true;
    world.CreateCollider(otherTrigger);
    EXPECT_EQ(CountOver(5, TriggerPhase::Entered), 0);
}

TEST_F(TriggerScene, MovingTriggerMeetsStaticTrigger) {
    // Trigger against trigger counts when one side moves.
    ColliderDesc staticTrigger;
    staticTrigger.shape = ShapeDesc::Sphere(0.5f);
    staticTrigger.pose.position = {10, 0, 0};
    staticTrigger.isTrigger = true;
    const ColliderId other = world.CreateCollider(staticTrigger);
    world.SetTrigger(ball, true);
    // x = 10 is clear of the scene's own trigger, so just one pair can report.
    world.SetPose(ball, Pose{{10, 0, 0}, {}});
    const auto events = StepEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, TriggerPhase::Entered);
    // Either of the two may be named as the trigger, but the pair must give one event, not one
    // from each side.
    EXPECT_TRUE((events[0].trigger == other && events[0].other == ball) ||
                (events[0].trigger == ball && events[0].other == other));
}

TEST_F(TriggerScene, ColliderRemovedDuringDeliveryIsSkipped) {
    ColliderDesc b;
    b.shape = ShapeDesc::Sphere(0.25f);
    b.pose.position = {0.5f, 0, 0};
    const ColliderId second = world.CreateCollider(b);
    RigidbodyDesc k;
    k.isKinematic = true;
    world.AttachRigidbody(second, k);
    MoveBallTo(0);
    // Step is called without the helper so that both entries are still queued when the handler
    // runs.
    world.Step(World::kFixedDeltaTime);
    ASSERT_EQ(world.TriggerEvents().size(), 2u);
    std::vector<ColliderId> seen;
    world.DispatchTriggerEvents([&](const TriggerEvent& e) {
        seen.push_back(e.other);
        // The first handler destroys both visitors; the second event must not arrive.
        world.RemoveCollider(ball);
        world.RemoveCollider(second);
    });
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(world.TriggerEvents().empty());
    // Gone colliders produce no exit either.
    EXPECT_TRUE(StepEvents().empty());
}

TEST_F(TriggerScene, EventsFromSeveralStepsInOneFrameKeepTheirOrder) {
    MoveBallTo(0);
    world.Step(World::kFixedDeltaTime);
    // No dispatch happens between the steps, so the exit is added behind the entry.
    MoveBallTo(5);
    world.Step(World::kFixedDeltaTime);
    const auto& events = world.TriggerEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, TriggerPhase::Entered);
    EXPECT_EQ(events[1].phase, TriggerPhase::Exited);
}

TEST_F(TriggerScene, FallingDynamicBodyEntersStaticTriggerOnce) {
    ColliderDesc d;
    d.shape = ShapeDesc::Sphere(0.2f);
    d.pose.position = {0, 3, 0};
    const ColliderId rock = world.CreateCollider(d);
    world.AttachRigidbody(rock, RigidbodyDesc{});
    int entered = 0, exited = 0;
    // 150 steps are 3 s. The ball's top clears the underside of the box after a fall of 4.2 m,
    // about 0.93 s, so there is time to enter and leave.
    for (int i = 0; i < 150; ++i)
        for (const auto& e : StepEvents())
            if (e.other == rock) (e.phase == TriggerPhase::Entered ? entered : exited)++;
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);  // fell through: a trigger does not hold it
}
