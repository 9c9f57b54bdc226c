/*
 * Turns a frame's mesh draws into batches for instanced drawing, and builds debug wire spheres
 * from line segments. Sorting comes first because only neighbouring draws merge; each batch then
 * names a run of the instance array, which is filled in the same order.
 */
#include <algorithm>
#include <cmath>

#include "player/draw_data.hpp"

namespace player {

void BuildBatches(std::vector<MeshDraw>& draws, std::vector<MeshInstance>& instances,
                  std::vector<Batch>& batches) {
    instances.clear();
    batches.clear();
    std::stable_sort(draws.begin(), draws.end(), [](const MeshDraw& a, const MeshDraw& b) {
        const bool ablend = a.pass != Pass::Opaque, bblend = b.pass != Pass::Opaque;
        if (ablend != bblend) return !ablend;  // opaque first
        if (a.queue != b.queue) return a.queue < b.queue;
        if (!ablend) return a.mesh < b.mesh;  // opaque: group by mesh, order does not matter
        return a.depth > b.depth;             // blended: far to near, so blending comes out right
    });
    for (const MeshDraw& d : draws) {
        // Looking only at the previous batch keeps blended draws in depth order. Opaque meshes 2,
        // 1, 2 in one queue sort to 1, 2, 2 and give two batches: start 0 with count 1, then start
        // 1 with count 2.
        if (!batches.empty() && batches.back().mesh == d.mesh && batches.back().pass == d.pass) {
            ++batches.back().count;
        } else {
            batches.push_back({d.mesh, d.pass, static_cast<std::uint32_t>(instances.size()), 1});
        }
        instances.push_back(d.instance);
    }
}

void AddWireSphere(std::vector<DebugLine>& lines, glm::vec3 c, float r, glm::vec4 color, int segments) {
    constexpr float kTau = 6.28318530718f;
    // One circle in the plane across each axis: 16 segments give 48 lines, zero gives none.
    for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < segments; ++i) {
            const float a0 = kTau * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(segments);
            auto at = [&](float a) {
                const float s = std::sin(a) * r, k = std::cos(a) * r;
                if (axis == 0) return c + glm::vec3(0.0f, s, k);
                if (axis == 1) return c + glm::vec3(s, 0.0f, k);
                return c + glm::vec3(s, k, 0.0f);
            };
            lines.push_back({at(a0), at(a1), color});
        }
    }
}

}  // namespace player
