#pragma once
// Query recording for the windowed player's debug overlay. Off by default; when on, each
// query appends its shape here. The world clears it at the start of every StepFixed call
// (once per frame), so a frame's overlay shows the queries of the frame before.
#include <cstddef>
#include <glm/vec3.hpp>
#include <vector>

namespace engine::physics {

struct DebugRay {
    glm::vec3 origin{0.0f};
    glm::vec3 end{0.0f};  ///< hit point, or origin + direction * maxDistance on a miss
    bool hit = false;
};

struct DebugSphere {
    glm::vec3 center{0.0f};
    float radius = 0.0f;
    bool hit = false;
};

class DebugDraw {
  public:
    DebugDraw();

    /// Switches recording on or off (off drops what was recorded).
    void SetEnabled(bool enabled);
    /// True while queries are recorded.
    bool Enabled() const { return m_enabled; }

    /// Rays cast since the last Clear (ray casts and the path of sphere casts).
    const std::vector<DebugRay>& Rays() const { return m_rays; }
    /// Spheres since the last Clear (overlap spheres and sphere-cast end spheres).
    const std::vector<DebugSphere>& Spheres() const { return m_spheres; }
    /// Drops everything recorded; keeps the storage.
    void Clear();

    /// Records a ray when enabled (bounded: past the cap, further entries are dropped).
    void AddRay(const glm::vec3& origin, const glm::vec3& end, bool hit);
    /// Records a sphere when enabled (bounded like AddRay).
    void AddSphere(const glm::vec3& center, float radius, bool hit);

    /// Most entries of each kind kept per frame, so a runaway loop cannot grow memory.
    static constexpr std::size_t kMaxEntries = 4096;

  private:
    bool m_enabled = false;
    std::vector<DebugRay> m_rays;
    std::vector<DebugSphere> m_spheres;
};

}  // namespace engine::physics
