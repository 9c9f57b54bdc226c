// Primitive meshes: sizes, unit normals, winding that agrees with the normals, closed solids.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "engine/render/mesh.hpp"

using namespace engine;

namespace {
// The expected facts about one primitive. The closed flag turns on the outward-facing and edge
// checks, which flat sheets cannot meet.
struct Shape {
    PrimitiveType type;
    bool closed;
    glm::vec3 min, max;
};

// Welds equal positions so seams and hard edges count as one edge.
std::vector<int> Weld(const Mesh& m) {
    // Coordinates are rounded to steps of 0.0001 to serve as map keys: 0.5 and 0.50001 both become
    // 5000, so tiny float differences do not split a point.
    std::map<std::tuple<int, int, int>, int> ids;
    std::vector<int> out;
    for (const auto& v : m.vertices) {
        auto key = std::make_tuple(static_cast<int>(std::lround(v.x * 1e4f)),
                                   static_cast<int>(std::lround(v.y * 1e4f)),
                                   static_cast<int>(std::lround(v.z * 1e4f)));
        // The current map size is the next free id. If the key is already there, emplace inserts
        // nothing and returns the old entry, so positions P, Q, P give 0, 1, 0.
        out.push_back(ids.emplace(key, static_cast<int>(ids.size())).first->second);
    }
    return out;
}
}  // namespace

class Primitives : public ::testing::TestWithParam<Shape> {};

// The size and index checks come first and use ASSERT, because the triangle loop below indexes
// vertices and normals without checking again.
TEST_P(Primitives, AreWellFormed) {
    const Shape s = GetParam();
    const Mesh& m = PrimitiveMesh(s.type);
    ASSERT_FALSE(m.vertices.empty());
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    ASSERT_EQ(m.uvs.size(), m.vertices.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (auto i : m.indices) ASSERT_LT(i, m.vertices.size());
    for (const auto& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(m.boundsMin[a], s.min[a], 1e-4f) << "axis " << a;
        EXPECT_NEAR(m.boundsMax[a], s.max[a], 1e-4f) << "axis " << a;
    }
    // The middle of the expected bounds, not the origin. The cone spans z 0 to 1, so the origin
    // lies on its boundary and could not tell inside from outside; its centre is (0, 0, 0.5).
    const glm::vec3 centre = (s.min + s.max) * 0.5f;
    const std::vector<int> w = Weld(m);
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]],
                        c = m.vertices[m.indices[t + 2]];
        // The cross product's direction follows the winding order, and its length is twice the
        // triangle's area, so a near-zero length means a degenerate triangle.
        const glm::vec3 face = glm::cross(b - a, c - a);
        ASSERT_GT(glm::length(face), 1e-8f) << "degenerate triangle " << t / 3;
        // The sum of the corner normals is not normalised, as only the sign of the dot product
        // matters.
        const glm::vec3 n =
            m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
        EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3 << " winds against its normals";
        if (s.closed) {
            // Compares the face direction with the line from the centre to the triangle's
            // centroid. This works because the closed shapes here are convex.
            EXPECT_GT(glm::dot(face, (a + b + c) / 3.0f - centre), 0.0f)
                << "triangle " << t / 3 << " faces inwards";
        }
        // Counts the directed edges 0-1, 1-2 and 2-0 by welded id; the modulo wraps the last one
        // back to the first corner.
        for (int e = 0; e < 3; ++e) ++directed[{w[m.indices[t + e]], w[m.indices[t + (e + 1) % 3]]}];
    }
    if (s.closed) {
        // every edge is used once in each direction: no holes, no flipped neighbours
        for (const auto& [edge, count] : directed) {
            // Neighbours with the same winding run along their shared edge in opposite directions:
            // triangles (0, 1, 2) and (2, 1, 3) use 1-2 and 2-1. A flipped neighbour would use 1-2
            // twice.
            EXPECT_EQ(count, 1) << "edge used twice the same way";
            auto back = directed.find({edge.second, edge.first});
            EXPECT_TRUE(back != directed.end() && back->second == 1)
                << "open edge " << edge.first << "-" << edge.second;
        }
    }
}

// Each Shape runs as its own test. Plane and Quad are open, and on their flat axis min equals max.
INSTANTIATE_TEST_SUITE_P(
    All, Primitives,
    ::testing::Values(Shape{PrimitiveType::Box, true, glm::vec3(-0.5f), glm::vec3(0.5f)},
                      Shape{PrimitiveType::Sphere, true, glm::vec3(-0.5f), glm::vec3(0.5f)},
                      Shape{PrimitiveType::Capsule, true, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      Shape{PrimitiveType::Cylinder, true, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                      Shape{PrimitiveType::Cone, true, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}},
                      Shape{PrimitiveType::Plane, false, {-5, 0, -5}, {5, 0, 5}},
                      Shape{PrimitiveType::Quad, false, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}));

TEST(PrimitiveMeshes, FlatShapesFaceTheirWayAndCountsFollowSegments) {
    for (const auto& n : PrimitiveMesh(PrimitiveType::Plane).normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
    for (const auto& n : PrimitiveMesh(PrimitiveType::Quad).normals) EXPECT_EQ(n, glm::vec3(0, 0, -1));
    // Six faces with four vertices each: corners are not shared between faces, since each face
    // needs its own normal. Two triangles per face give the 12 below.
    EXPECT_EQ(PrimitiveMesh(PrimitiveType::Box).vertices.size(), 24u);
    EXPECT_EQ(PrimitiveMesh(PrimitiveType::Box).TriangleCount(), 12u);
    EXPECT_EQ(PrimitiveMesh(PrimitiveType::Quad).TriangleCount(), 2u);
    // The plane is as flat as the quad but subdivided, hence 200 triangles against 2.
    EXPECT_EQ(PrimitiveMesh(PrimitiveType::Plane).TriangleCount(), 200u);
    // None yields an empty mesh, not an error.
    EXPECT_TRUE(PrimitiveMesh(PrimitiveType::None).vertices.empty());
    // a coarse sphere still closes; the segment count sets the triangle count
    const Mesh coarse = MakePrimitive(PrimitiveType::Sphere, 4);
    // Both rows touch a pole, so each of the 4 slices adds one triangle per row and not two: 2 x 4
    // = 8.
    EXPECT_EQ(coarse.TriangleCount(), 8u) << "2 stacks x 4 slices, pole rows one triangle each";
    // Only the order is compared, so the default segment count may change as long as it stays
    // below 48.
    EXPECT_GT(MakePrimitive(PrimitiveType::Cylinder, 48).TriangleCount(),
              PrimitiveMesh(PrimitiveType::Cylinder).TriangleCount());
}
