/*
 * Checks how BuildBatches turns an unordered list of draws into ordered instances plus batches,
 * where each batch is a first/count range of instances sharing a mesh and a pass. The tests
 * recognise a draw after reordering by a number carried in its instance colour. A separate table
 * test checks how SpriteFromName turns scene names into shapes.
 */
#include <gtest/gtest.h>

#include <utility>

#include "player/draw_data.hpp"
#include "player/ui_renderer.hpp"

using player::Batch;
using player::MeshDraw;
using player::MeshInstance;
using player::Pass;

namespace {
// The tag travels in the red channel, the part of a draw the tests read back from the instances.
// It should be a small whole number so that it compares exactly as a float. The shared default
// queue leaves the order to pass and depth.
MeshDraw Draw(int mesh, Pass pass, float depth, float tag, int queue = 2000) {
    MeshDraw d;
    d.mesh = mesh;
    d.pass = pass;
    d.depth = depth;
    d.queue = queue;
    d.instance.color = {tag, 0, 0, 1};
    return d;
}
}  // namespace

TEST(BatchingTest, OpaqueDrawsOfOneMeshShareACallWhateverTheirOrder) {
    std::vector<MeshDraw> draws;
    // Meshes come as 0,1,2,0,1,2, so no two neighbours match and merging without sorting would
    // give 60 batches. The tag i also gives the mesh back as i % 3.
    for (int i = 0; i < 60; ++i) draws.push_back(Draw(i % 3, Pass::Opaque, 0.0f, static_cast<float>(i)));
    std::vector<MeshInstance> inst;
    std::vector<Batch> batches;
    player::BuildBatches(draws, inst, batches);
    ASSERT_EQ(batches.size(), 3u);
    std::uint32_t total = 0;
    for (const Batch& b : batches) {
        EXPECT_EQ(b.count, 20u);
        // Batches must follow each other with no gap or overlap: they start at 0, 20 and 40.
        EXPECT_EQ(b.first, total);
        for (std::uint32_t k = 0; k < b.count; ++k)  // every instance in the batch is of its mesh
            EXPECT_EQ(static_cast<int>(inst[b.first + k].color.r) % 3, b.mesh);
        total += b.count;
    }
    EXPECT_EQ(inst.size(), 60u);
}

TEST(BatchingTest, BlendedDrawsGoAfterOpaqueFarToNearAndSplitWhenInterleaved) {
    // Both cones share mesh 1 and a pass, but the beam at depth 10 lies between 20 and 5. Merging
    // them would draw one on the wrong side of the beam, so one opaque and three blended batches
    // are expected.
    std::vector<MeshDraw> draws = {
        Draw(1, Pass::Transparent, 5.0f, 1),                                   // near cone
        Draw(0, Pass::Opaque, 1.0f, 2), Draw(1, Pass::Transparent, 20.0f, 3),  // far cone
        Draw(2, Pass::Additive, 10.0f, 4),                                     // beam between them
    };
    std::vector<MeshInstance> inst;
    std::vector<Batch> batches;
    player::BuildBatches(draws, inst, batches);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].pass, Pass::Opaque);
    // Instance 0 is the opaque draw, so the blended ones start at 1.
    EXPECT_EQ(inst[1].color.r, 3);  // far cone first
    EXPECT_EQ(inst[2].color.r, 4);
    EXPECT_EQ(inst[3].color.r, 1);  // near cone last
}

TEST(BatchingTest, RenderQueueOrdersBeforeDepth) {
    // Depth alone would put the draw at 50 first. Queue 3000 goes before 3100, so tag 2 leads, and
    // the differing queues do not split the batch.
    std::vector<MeshDraw> draws = {Draw(1, Pass::Transparent, 50.0f, 1, 3100),
                                   Draw(1, Pass::Transparent, 1.0f, 2, 3000)};
    std::vector<MeshInstance> inst;
    std::vector<Batch> batches;
    player::BuildBatches(draws, inst, batches);
    EXPECT_EQ(inst[0].color.r, 2);
    ASSERT_EQ(batches.size(), 1u);  // neighbours of one mesh and pass still merge
}

// The UI scene's sprite names must reach their shapes; "star_empty" must not fall into the
// full star, nor "joystick_knob" into the base.
TEST(SpriteNames, SceneNamesPickTheirShapes) {
    using player::SpriteKind;
    // A name with no shape of its own, such as "backdrop", gives Solid rather than an error.
    const std::pair<const char*, SpriteKind> cases[] = {{"coin", SpriteKind::Coin},
                                                        {"star", SpriteKind::Star},
                                                        {"star_empty", SpriteKind::StarEmpty},
                                                        {"StarEmpty", SpriteKind::StarEmpty},
                                                        {"key", SpriteKind::Key},
                                                        {"tick", SpriteKind::Tick},
                                                        {"joystick_base", SpriteKind::JoystickBase},
                                                        {"joystick_knob", SpriteKind::JoystickKnob},
                                                        {"hand", SpriteKind::Hand},
                                                        {"panel", SpriteKind::Panel},
                                                        {"button", SpriteKind::Button},
                                                        {"", SpriteKind::Solid},
                                                        {"backdrop", SpriteKind::Solid}};
    for (const auto& [name, kind] : cases) EXPECT_EQ(player::SpriteFromName(name), kind) << name;
}
