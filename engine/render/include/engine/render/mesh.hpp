#pragma once
// Primitive meshes generated as arrays the renderer uploads once, and the component that
// picks one for an object. Sizes follow the usual engine primitives, all centred on the
// object's origin, in object units:
//   Box       1 x 1 x 1
//   Sphere    diameter 1
//   Capsule   diameter 1, height 2 (along y)
//   Cylinder  diameter 1, height 2 (along y)
//   Cone      base diameter 1 at z = 0, apex at z = 1 (points along forward, +z)
//   Plane     10 x 10 in x/z, facing +y
//   Quad      1 x 1 in x/y, facing -z (towards a camera looking along +z)
//   Triangle  corners (0,0,0), (1,0,0), (0,0,1), facing +y: any flat triangle from an apex is
//             one affine matrix of it, so fans of varying reach draw as instances of one mesh
// Triangles wind counter-clockwise seen from outside (front faces).
#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

enum class PrimitiveType { None, Box, Sphere, Capsule, Cylinder, Cone, Plane, Quad, Triangle };

struct Mesh {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;      // one unit normal per vertex
    std::vector<glm::vec2> uvs;          // one per vertex, 0..1
    std::vector<std::uint32_t> indices;  // three per triangle
    /// Axis-aligned bounds in object space.
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    /// Number of triangles.
    std::size_t TriangleCount() const { return indices.size() / 3; }
};

/// The shared mesh of a primitive (generated on first use; empty for None).
const Mesh& PrimitiveMesh(PrimitiveType type);
/// Builds a primitive with a given number of segments around (round shapes; min 3) - the
/// shared meshes use 24.
Mesh MakePrimitive(PrimitiveType type, int segments = 24);

/// Chooses the mesh an object's renderer draws.
class MeshFilter : public Component {
  public:
    WF_COMPONENT("Engine::MeshFilter")
    PrimitiveType mesh = PrimitiveType::Box;

    /// Designer field: "mesh".
    void Fields(FieldVisitor& v) override { v.Field("mesh", mesh); }
    /// The mesh data of the chosen primitive.
    const Mesh& SharedMesh() const { return PrimitiveMesh(mesh); }
};

}  // namespace engine

WF_ENUM_NAMES(engine::PrimitiveType, {"None", engine::PrimitiveType::None},
              {"Box", engine::PrimitiveType::Box}, {"Cube", engine::PrimitiveType::Box},
              {"Sphere", engine::PrimitiveType::Sphere}, {"Capsule", engine::PrimitiveType::Capsule},
              {"Cylinder", engine::PrimitiveType::Cylinder}, {"Cone", engine::PrimitiveType::Cone},
              {"Plane", engine::PrimitiveType::Plane}, {"Quad", engine::PrimitiveType::Quad},
              {"Triangle", engine::PrimitiveType::Triangle});
