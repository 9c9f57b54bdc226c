/*
 * Records rays and spheres while enabled, up to kMaxEntries of each kind, and drops the ones
 * beyond that. Disabling empties both lists but leaves their memory in place, so enabling again
 * has nothing to allocate.
 */
#include "engine/physics/debug_draw.hpp"

namespace engine::physics {

DebugDraw::DebugDraw() = default;

void DebugDraw::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (enabled) {
        // Reserve once so recording allocates nothing per frame afterwards.
        m_rays.reserve(kMaxEntries);
        m_spheres.reserve(kMaxEntries);
    } else {
        Clear();
    }
}

void DebugDraw::Clear() {
    m_rays.clear();
    m_spheres.clear();
}

void DebugDraw::AddRay(const glm::vec3& origin, const glm::vec3& end, bool hit) {
    if (m_enabled && m_rays.size() < kMaxEntries) m_rays.push_back({origin, end, hit});
}

void DebugDraw::AddSphere(const glm::vec3& center, float radius, bool hit) {
    if (m_enabled && m_spheres.size() < kMaxEntries) m_spheres.push_back({center, radius, hit});
}

}  // namespace engine::physics
