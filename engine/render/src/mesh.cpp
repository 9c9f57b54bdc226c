/*
 * Builds the meshes of the basic shapes in code and caches one of each. A builder collects
 * vertices and indices through a few surface helpers; MakePrimitive picks the helpers for a shape,
 * and Finish then corrects the winding, measures the bounds and hands the mesh out. The helpers
 * append to the same buffers, so a shape can combine several, as the cylinder does with a wall and
 * two caps. PrimitiveMesh builds the whole set on first use and afterwards just returns references
 * into it.
 */
#include "engine/render/mesh.hpp"

#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace engine {

namespace {

// The three vertex arrays grow in step, so one index addresses a vertex in all of them. Corners
// that need different normals are added as separate vertices.
struct Builder {
    Mesh m;
    std::uint32_t Add(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
        m.vertices.push_back(p);
        m.normals.push_back(glm::normalize(n));
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.vertices.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        m.indices.push_back(a);
        m.indices.push_back(b);
        m.indices.push_back(c);
    }
    // A flat face: centre c, normal n, half-extent vectors u and v with u x v along n.
    void Face(const glm::vec3& c, const glm::vec3& n, const glm::vec3& u, const glm::vec3& v, int cells = 1) {
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        for (int i = 0; i <= cells; ++i)
            for (int j = 0; j <= cells; ++j) {
                const float fu = static_cast<float>(i) / static_cast<float>(cells);
                const float fv = static_cast<float>(j) / static_cast<float>(cells);
                Add(c + u * (fu * 2.0f - 1.0f) + v * (fv * 2.0f - 1.0f), n, {fu, fv});
            }
        // Vertices lie in rows of cells + 1, so a + row is the next step along u and a + 1 the
        // next along v. The plane's 10 cells give rows of 11, 121 vertices and 200 triangles.
        const auto row = static_cast<std::uint32_t>(cells + 1);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const std::uint32_t a =
                    base + static_cast<std::uint32_t>(i) * row + static_cast<std::uint32_t>(j);
                Tri(a, a + row, a + row + 1);
                Tri(a, a + row + 1, a + 1);
            }
    }
    // Rings of a surface of revolution around y: each ring is (y, radius, normal angle phi from +y).
    void Rings(const std::vector<std::array<float, 3>>& rings, int slices) {
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        // The seam column is stored twice, with u = 0 and u = 1, so the texture does not run
        // backwards across the last slice.
        const auto cols = static_cast<std::uint32_t>(slices + 1);
        for (std::size_t i = 0; i < rings.size(); ++i) {
            const auto [y, r, phi] = rings[i];
            for (int j = 0; j <= slices; ++j) {
                const float theta = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(slices);
                const glm::vec3 dir(std::cos(theta), 0.0f, std::sin(theta));
                const glm::vec3 n = dir * std::sin(phi) + glm::vec3(0, std::cos(phi), 0);
                Add(glm::vec3(dir.x * r, y, dir.z * r), n,
                    {static_cast<float>(j) / static_cast<float>(slices),
                     1.0f - static_cast<float>(i) / static_cast<float>(rings.size() - 1)});
            }
        }
        for (std::uint32_t i = 0; i + 1 < rings.size(); ++i) {
            // The test is for exactly zero, so callers must store a plain 0 for a pole. A pole
            // cell gets one triangle, as the second would have no area.
            const bool topPole = rings[i][1] == 0.0f;
            const bool bottomPole = rings[i + 1][1] == 0.0f;
            for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j) {
                const std::uint32_t a = base + i * cols + j, b = a + cols, c = b + 1, d = a + 1;
                if (topPole) {
                    Tri(a, c, b);  // the upper ring is a single point
                } else if (bottomPole) {
                    Tri(a, d, b);  // the lower ring is a single point
                } else {
                    Tri(a, c, b);
                    Tri(a, d, c);
                }
            }
        }
    }
    // A disc cap at height y facing +y (up) or -y.
    void Cap(float y, float r, bool up, int slices) {
        const glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
        const std::uint32_t centre = Add({0, y, 0}, n, {0.5f, 0.5f});
        const auto first = static_cast<std::uint32_t>(m.vertices.size());
        for (int j = 0; j <= slices; ++j) {
            const float theta = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(slices);
            Add({std::cos(theta) * r, y, std::sin(theta) * r}, n,
                {0.5f + 0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta)});
        }
        // Turning from x towards z winds these triangles to face down, so an upward cap relies on
        // OrientToNormals to flip them.
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(slices); ++j)
            Tri(centre, first + j, first + j + 1);
    }
    // Makes every triangle face the way its vertex normals point (front faces counter-clockwise).
    void OrientToNormals() {
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const glm::vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]],
                            c = m.vertices[m.indices[t + 2]];
            // The sum needs no normalizing, since just the sign of the dot product counts. A
            // triangle without area gives 0 and stays as it is.
            const glm::vec3 n =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            if (glm::dot(glm::cross(b - a, c - a), n) < 0.0f) std::swap(m.indices[t + 1], m.indices[t + 2]);
        }
    }
    // Bounds come from the final vertices, so a transform of them must happen before this call.
    // The mesh is moved out, which makes this the last call on a builder.
    Mesh Finish() {
        OrientToNormals();
        if (!m.vertices.empty()) {
            m.boundsMin = m.boundsMax = m.vertices[0];
            for (const auto& v : m.vertices) {
                m.boundsMin = glm::min(m.boundsMin, v);
                m.boundsMax = glm::max(m.boundsMax, v);
            }
        }
        return std::move(m);
    }
};

// Rings for half a sphere, top to bottom. With stacks = 4, half is 2: the upper half gets phi = 0,
// 45 and 90 degrees, the lower 90, 135 and 180. stacks must be at least 2, because half is a
// divisor.
std::vector<std::array<float, 3>> HemisphereRings(int stacks, float r, float yOffset, bool top) {
    std::vector<std::array<float, 3>> rings;
    const int half = stacks / 2;
    for (int i = 0; i <= half; ++i) {
        const float phi =
            glm::half_pi<float>() * static_cast<float>(top ? i : half + i) / static_cast<float>(half);
        // sin(pi) in float is not exactly 0, and Rings recognises a pole by an exact 0, so the
        // pole radius is set outright.
        const float ring = (top && i == 0) || (!top && i == half) ? 0.0f : std::sin(phi) * r;
        rings.push_back({std::cos(phi) * r + yOffset, ring, phi});
    }
    return rings;
}

}  // namespace

// segments is the number of slices around the axis; the box, plane, quad and triangle ignore it.
// Five segments give stacks = 3 and evenStacks = 4, rounded up because the capsule splits its
// stacks into two equal halves.
Mesh MakePrimitive(PrimitiveType type, int segments) {
    if (segments < 3) segments = 3;
    const int stacks = segments % 2 == 0 ? segments / 2 : (segments + 1) / 2;
    const int evenStacks = stacks % 2 == 0 ? stacks : stacks + 1;
    Builder b;
    switch (type) {
        case PrimitiveType::None:
            return {};
        case PrimitiveType::Box: {
            const float h = 0.5f;
            b.Face({h, 0, 0}, {1, 0, 0}, {0, h, 0}, {0, 0, h});
            b.Face({-h, 0, 0}, {-1, 0, 0}, {0, 0, h}, {0, h, 0});
            b.Face({0, h, 0}, {0, 1, 0}, {0, 0, h}, {h, 0, 0});
            b.Face({0, -h, 0}, {0, -1, 0}, {h, 0, 0}, {0, 0, h});
            b.Face({0, 0, h}, {0, 0, 1}, {h, 0, 0}, {0, h, 0});
            b.Face({0, 0, -h}, {0, 0, -1}, {0, h, 0}, {h, 0, 0});
            break;
        }
        case PrimitiveType::Plane:
            b.Face({0, 0, 0}, {0, 1, 0}, {0, 0, 5}, {5, 0, 0}, 10);
            break;
        case PrimitiveType::Quad:
            b.Face({0, 0, 0}, {0, 0, -1}, {0, 0.5f, 0}, {0.5f, 0, 0});
            break;
        case PrimitiveType::Triangle:
            // wound (apex, far z, far x): counter-clockwise seen from above
            b.Add({0, 0, 0}, {0, 1, 0}, {0, 0});
            b.Add({0, 0, 1}, {0, 1, 0}, {0, 1});
            b.Add({1, 0, 0}, {0, 1, 0}, {1, 0});
            b.Tri(0, 1, 2);
            break;
        case PrimitiveType::Sphere: {
            std::vector<std::array<float, 3>> rings;
            for (int i = 0; i <= stacks; ++i) {
                const float phi = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(stacks);
                rings.push_back(
                    {std::cos(phi) * 0.5f, i == 0 || i == stacks ? 0.0f : std::sin(phi) * 0.5f, phi});
            }
            b.Rings(rings, segments);
            break;
        }
        case PrimitiveType::Capsule: {
            auto rings = HemisphereRings(evenStacks, 0.5f, 0.5f, true);
            // Both halves have a ring at phi = 90 degrees, one at y = 0.5 and one at y = -0.5; the
            // band that Rings puts between them is the straight wall.
            auto lower = HemisphereRings(evenStacks, 0.5f, -0.5f, false);
            rings.insert(rings.end(), lower.begin(), lower.end());
            b.Rings(rings, segments);
            break;
        }
        case PrimitiveType::Cylinder:
            b.Rings({{{1.0f, 0.5f, glm::half_pi<float>()}, {-1.0f, 0.5f, glm::half_pi<float>()}}}, segments);
            b.Cap(1.0f, 0.5f, true, segments);
            b.Cap(-1.0f, 0.5f, false, segments);
            break;
        case PrimitiveType::Cone: {
            // Built around y (apex up), then turned so the apex points along +z.
            const float r = 0.5f, h = 1.0f;
            // With h = 1 and r = 0.5 this is about 63.4 degrees: a normal of about 0.894 outwards
            // and 0.447 up, at right angles to the slope.
            const float phi = std::atan2(h, r);  // side normal angle from +y
            const auto base = static_cast<std::uint32_t>(b.m.vertices.size());
            for (int j = 0; j <= segments; ++j) {
                const float theta =
                    glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
                // The apex is repeated for each slice with the normal of the slice's middle, since
                // no single normal there would suit all sides.
                const float mid =
                    glm::two_pi<float>() * (static_cast<float>(j) + 0.5f) / static_cast<float>(segments);
                const glm::vec3 dir(std::cos(theta), 0, std::sin(theta));
                const glm::vec3 dirMid(std::cos(mid), 0, std::sin(mid));
                const glm::vec3 up(0, std::cos(phi), 0);
                const float u = static_cast<float>(j) / static_cast<float>(segments);
                b.Add(dir * r, dir * std::sin(phi) + up, {u, 0});
                b.Add({0, h, 0}, dirMid * std::sin(phi) + up, {u, 1});
            }
            for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
                const std::uint32_t a = base + 2 * j;
                b.Tri(a, a + 1, a + 2);
            }
            // Added before the turn below, so the base disc is rotated along with the side and
            // ends up facing -z.
            b.Cap(0.0f, r, false, segments);
            // y up -> z forward: (x, y, z) -> (x, -z, y)
            for (auto* list : {&b.m.vertices, &b.m.normals})
                for (auto& v : *list) v = glm::vec3(v.x, -v.z, v.y);
            break;
        }
    }
    return b.Finish();
}

const Mesh& PrimitiveMesh(PrimitiveType type) {
    // Triangle has to stay the last enumerator, because it sets the size of the table.
    static constexpr int kCount = static_cast<int>(PrimitiveType::Triangle) + 1;
    // Initialised once, on the first call, even if several threads arrive together.
    static const std::array<Mesh, kCount> meshes = [] {
        std::array<Mesh, kCount> all;
        for (int i = 0; i < kCount; ++i)
            all[static_cast<std::size_t>(i)] = MakePrimitive(static_cast<PrimitiveType>(i));
        return all;
    }();
    return meshes[static_cast<std::size_t>(type)];
}

}  // namespace engine
