/*
 * Checks a physics world's ray casts, sphere casts and overlap queries against distances worked
 * out by hand. Most tests share a fixture whose box index fixes position, layer and user id, so
 * expected values come straight from that index. The tests change layers, triggers, poses or
 * enabled state and then query, using the ids returned at creation to tell which collider
 * answered. The last test has no hand-worked answers: it runs the closest-hit query and the
 * all-hits query on the same rays and requires them to agree.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/physics/world.hpp"

using namespace engine::physics;

namespace {

// Three unit boxes along +z at z = 5, 10, 15 on layers 1, 2, 3; the middle one a trigger.
struct QueryScene : ::testing::Test {
    // Box i spans z from 5(i+1) - 0.5 to 5(i+1) + 0.5, so a ray from the origin along +z meets
    // faces at 4.5, 9.5 and 14.5. The distances and radii in the tests below rest on these
    // numbers, so moving or resizing the boxes breaks them.
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            ColliderDesc d;
            d.shape = ShapeDesc::Box(glm::vec3(0.5f));
            d.pose.position = {0, 0, 5.0f * (i + 1)};
            d.layer = i + 1;
            d.isTrigger = i == 1;
            d.userId = 10u + i;
            boxes[i] = world.CreateCollider(d);
        }
    }
    World world;
    ColliderId boxes[3]{};
};

}  // namespace

// The name becomes part of the generated test's name, so it must be unique and hold only letters,
// digits or underscores.
struct RayCase {
    const char* name;
    std::uint32_t mask;
    float maxDistance;
    bool hitTriggers;
    int expectedBox;  // -1: no hit
};

class RayMasks : public QueryScene, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayMasks, ClosestHitRespectsMaskDistanceAndTriggers) {
    const RayCase& c = GetParam();
    // The direction has length 2 on purpose: distances must still come back in world units. Were
    // the limit scaled by that length, 4.4 would reach 8.8 and the tooShort case would hit box 0.
    const auto hit = world.Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, c.hitTriggers);
    if (c.expectedBox < 0) {
        EXPECT_FALSE(hit);
        return;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->colliderId, boxes[c.expectedBox]);
    EXPECT_EQ(hit->userId, 10u + c.expectedBox);
    // The near face of the expected box: for box 1, 5 * 2 - 0.5 = 9.5.
    const float face = 5.0f * (c.expectedBox + 1) - 0.5f;
    EXPECT_NEAR(hit->distance, face, 1e-3f);
    EXPECT_NEAR(hit->point.z, face, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
}

// Clearing bit 1 removes box 0, and refusing triggers then removes box 1 as well, which leaves box
// 2. The limits 4.4 and 4.6 lie on either side of the first face at 4.5.
INSTANTIATE_TEST_SUITE_P(All, RayMasks,
                         ::testing::Values(RayCase{"all", kAllLayers, 100, true, 0},
                                           RayCase{"skipFirstLayer", ~(1u << 1), 100, true, 1},
                                           RayCase{"skipTriggers", ~(1u << 1), 100, false, 2},
                                           RayCase{"onlyLayer3", 1u << 3, 100, true, 2},
                                           RayCase{"tooShort", kAllLayers, 4.4f, true, -1},
                                           RayCase{"justLongEnough", kAllLayers, 4.6f, true, 0},
                                           RayCase{"emptyMask", 0u, 100, true, -1},
                                           RayCase{"zeroDistance", kAllLayers, 0.0f, true, -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(QueryScene, LayerMatrixDoesNotFilterQueries) {
    // With every layer pair switched off no two layers collide, yet the ray must still find the
    // nearest box, since queries go by their own mask.
    for (int a = 0; a < kLayerCount; ++a)
        for (int b = 0; b < kLayerCount; ++b) world.SetLayerCollision(a, b, false);
    world.Step(World::kFixedDeltaTime);
    const auto hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->colliderId, boxes[0]);
}

// Both changes must show in the very next ray, with no step in between. Box 1 is a trigger, so
// this also shows that triggers are hit by default.
TEST_F(QueryScene, RaysIgnoreDisabledAndRemovedColliders) {
    world.SetEnabled(boxes[0], false);
    EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->colliderId, boxes[1]);
    world.RemoveCollider(boxes[1]);
    EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->colliderId, boxes[2]);
}

TEST_F(QueryScene, RaycastAllReturnsEveryHitNearestFirst) {
    std::vector<Hit> hits;
    // Cast from beyond the last box back towards the origin, so nearest first is the reverse of
    // creation order.
    EXPECT_EQ(world.RaycastAll({0, 0, 20}, {0, 0, -1}, 100, hits), 3u);
    EXPECT_EQ(hits[0].colliderId, boxes[2]);
    EXPECT_EQ(hits[1].colliderId, boxes[1]);
    EXPECT_EQ(hits[2].colliderId, boxes[0]);
    EXPECT_EQ(world.RaycastAll({0, 0, 20}, {0, 0, -1}, 100, hits, kAllLayers, false), 2u);
    // The nearest face is at z = 15.5, 4.5 away, so a limit of 1 finds nothing. The vector still
    // holds the previous call's two hits, and must come back empty rather than be appended to.
    EXPECT_EQ(world.RaycastAll({0, 0, 20}, {0, 0, -1}, 1, hits), 0u);
    EXPECT_TRUE(hits.empty());
}

TEST_F(QueryScene, SphereCastReportsTravelOfTheCentre) {
    auto hit = world.SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    // The box edge is at x = 0.5, 0.3 from the path of the centre. The centre therefore stops
    // sqrt(0.25 - 0.09) = 0.4 short of the face, after travelling about 4.1.
    EXPECT_EQ(hit->colliderId, boxes[0]);
    // Offset 0.8 sideways, the sphere meets the box on its vertical edge (rounded by
    // Bullet's 0.04 m box margin, hence the tolerance).
    EXPECT_NEAR(hit->distance, 4.5f - std::sqrt(0.25f - 0.09f), 0.08f);

    // A ray at the same offset misses; the sphere's width is what hits.
    EXPECT_FALSE(world.Raycast({0.8f, 0, 0}, {0, 0, 1}, 100));
    // Head on, the centre can travel 4.5 - 0.5 = 4.0 before touching, so 3.9 falls just short.
    EXPECT_FALSE(world.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 4.0f - 0.1f));
    EXPECT_FALSE(world.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 100, 0u));
}

TEST_F(QueryScene, SphereCastIgnoresWhatItStartsInside) {
    // The sphere starts at the centre of box 0, and box 1 is left out as a trigger, so box 2 is
    // the first that can be reported.
    const auto hit = world.SphereCast({0, 0, 5}, 0.3f, {0, 0, 1}, 100, kAllLayers, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->colliderId, boxes[2]);
}

TEST_F(QueryScene, OverlapSphereFindsEachTouchingColliderOnce) {
    std::vector<ColliderId> ids;
    // z = 7.5 is midway between boxes 0 and 1, whose facing sides at 5.5 and 9.5 are each 2.0
    // away: radius 2.1 touches both and 1.9 neither.
    EXPECT_EQ(world.OverlapSphere({0, 0, 7.5f}, 2.1f, ids), 2u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), boxes[0]), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), boxes[1]), ids.end());
    EXPECT_EQ(world.OverlapSphere({0, 0, 7.5f}, 2.1f, ids, kAllLayers, false), 1u);
    EXPECT_EQ(world.OverlapSphere({0, 0, 7.5f}, 1.9f, ids), 0u);
    // Box corner: the sphere must reach the corner itself, not just the box's bounds.
    EXPECT_EQ(world.OverlapSphere({1.0f, 1.0f, 5.0f}, 0.6f, ids), 0u);
    // The distance to the box is sqrt(0.5² + 0.5²), about 0.707, so 0.6 misses although it passes
    // the 0.5 gap on each axis, and 0.75 reaches.
    EXPECT_EQ(world.OverlapSphere({1.0f, 1.0f, 5.0f}, 0.75f, ids), 1u);
}

TEST(Queries, OverlapSphereMatchesCapsuleAndSphereShapes) {
    World world;
    ColliderDesc cap;
    cap.shape = ShapeDesc::Capsule(0.5f, 3.0f);  // segment from y = -1 to 1
    const ColliderId c = world.CreateCollider(cap);
    ColliderDesc ball;
    ball.shape = ShapeDesc::Sphere(1.0f);
    ball.scale = {2, 1, 1};  // lossy scale: the largest axis scales a sphere
    ball.pose.position = {10, 0, 0};
    const ColliderId s = world.CreateCollider(ball);
    std::vector<ColliderId> ids;
    // Distance is measured to the capsule's segment, which ends at y = 1: 0.9 is within 0.5 +
    // 0.45, while the next sphere's 1.1 is beyond 0.5 + 0.55.
    EXPECT_EQ(world.OverlapSphere({0, 1.9f, 0}, 0.45f, ids), 1u);
    EXPECT_EQ(ids[0], c);
    EXPECT_EQ(world.OverlapSphere({0, 2.1f, 0}, 0.55f, ids), 0u);
    // The scaled ball has radius 2, so the radii add up to 3.0 against a distance of 2.9. Unscaled
    // they would add up to 2.0 and miss.
    EXPECT_EQ(world.OverlapSphere({10, 2.9f, 0}, 1.0f, ids), 1u);
    EXPECT_EQ(ids[0], s);
}

TEST_F(QueryScene, DebugDrawRecordsWhenEnabledAndClearsEachFrame) {
    world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
    EXPECT_TRUE(world.Debug().Rays().empty());
    world.Debug().SetEnabled(true);
    world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
    world.Raycast({0, 5, 0}, {0, 0, 1}, 3);
    std::vector<ColliderId> ids;
    world.OverlapSphere({0, 0, 5}, 1, ids);
    ASSERT_EQ(world.Debug().Rays().size(), 2u);
    EXPECT_TRUE(world.Debug().Rays()[0].hit);
    EXPECT_NEAR(world.Debug().Rays()[0].end.z, 4.5f, 1e-3f);
    EXPECT_FALSE(world.Debug().Rays()[1].hit);
    // A miss is recorded as ending at its full length, here 3, while a hit ends at the contact
    // point.
    EXPECT_NEAR(world.Debug().Rays()[1].end.z, 3.0f, 1e-4f);
    ASSERT_EQ(world.Debug().Spheres().size(), 1u);
    world.StepFixed(1.0f / 60.0f);
    EXPECT_TRUE(world.Debug().Rays().empty());
    EXPECT_TRUE(world.Debug().Spheres().empty());
}

TEST(RayMaskFewColliders, MatchesTheBroadphaseAnswerAcrossMovesLayersAndRemovals) {
    // A mask that selects few colliders is answered without the broadphase; every answer must
    // be the one the broadphase gives (RaycastAll walks it), however the few were changed.
    World world;
    // The crowd is all triggers, spaced so that rays can pass between them; the few lie among them
    // on layer 5.
    std::vector<ColliderId> crowd, few;
    for (int i = 0; i < 300; ++i) {
        ColliderDesc d;
        d.shape = ShapeDesc::Sphere(0.6f);
        d.pose.position = {static_cast<float>(i % 20) * 2.0f - 20.0f, 0, static_cast<float>(i / 20) * 2.0f};
        d.isTrigger = true;
        crowd.push_back(world.CreateCollider(d));
    }
    for (int i = 0; i < 12; ++i) {
        ColliderDesc d;
        d.shape = (i % 3) ? ShapeDesc::Box(glm::vec3(0.4f + 0.1f * static_cast<float>(i % 4)))
                          : ShapeDesc::Sphere(0.5f);
        d.pose.position = {static_cast<float>(i) * 3.0f - 18.0f, 0.2f, static_cast<float>(i % 5) * 6.0f};
        d.layer = 5;
        d.isTrigger = i == 7;
        few.push_back(world.CreateCollider(d));
    }
    world.SetPose(few[2], Pose{{1, 0, 12}, glm::quat(1, 0, 0, 0)});
    // The turn about y gives this box side faces that are off the axes, so the normals compared
    // below are not all axis-aligned.
    world.SetPose(few[4], Pose{{-3, 0, 20}, glm::angleAxis(0.7f, glm::vec3(0, 1, 0))});
    world.SetEnabled(few[5], false);
    world.SetLayer(few[6], 6);
    world.SetLayer(few[9], 31);    // the mask's top bit
    world.SetLayer(crowd[10], 5);  // one of the crowd joins the few
    world.RemoveCollider(few[8]);
    world.Step(0.02f);
    // After the changes, layer 5 holds nine enabled colliders, two of them triggers (few[7] and
    // crowd[10]), while layers 6 and 31 hold one each.
    const std::uint32_t masks[] = {1u << 5, (1u << 5) | (1u << 6), 1u << 6, 1u << 31, (1u << 31) | (1u << 5)};
    int hits = 0;
    for (int r = 0; r < 400; ++r) {
        const glm::vec3 from{static_cast<float>(r % 41) - 20.0f, 0.1f * static_cast<float>(r % 3), -5.0f};
        const glm::vec3 dir = glm::normalize(glm::vec3(static_cast<float>((r * 7) % 13) - 6.0f, 0.0f, 10.0f));
        for (std::uint32_t mask : masks)
            for (bool triggers : {true, false}) {
                const auto hit = world.Raycast(from, dir, 40.0f, mask, triggers);
                std::vector<Hit> all;
                world.RaycastAll(from, dir, 40.0f, all, mask, triggers);
                // Both queries must agree on whether there is a hit at all; only then is the
                // closest hit compared with the first of the sorted list.
                ASSERT_EQ(hit.has_value(), !all.empty())
                    << "ray " << r << " mask " << mask << " triggers " << triggers;
                if (!hit) continue;
                ++hits;
                EXPECT_EQ(hit->colliderId, all.front().colliderId) << "ray " << r;
                EXPECT_NEAR(hit->distance, all.front().distance, 1e-3f) << "ray " << r;
                EXPECT_NEAR(glm::dot(hit->normal, all.front().normal), 1.0f, 1e-3f) << "ray " << r;
            }
    }
    // Rays that all missed would agree trivially, so a minimum number of real hits is required.
    EXPECT_GT(hits, 100) << "the rays should meet the few often enough to compare";
}
