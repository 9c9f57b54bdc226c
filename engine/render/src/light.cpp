/*
 * Works out the size of a light beam's cone from its angle, length and scale, and checks a rig
 * list before it counts as built.
 */
#include "engine/render/light.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/render/rig.hpp"

namespace engine {

// The angle stops at 179 degrees because the tangent runs off towards infinity at a half angle of
// 90.
float LightBeam::RadiusEnd() const {
    const float half = glm::radians(std::clamp(spotAngle, 0.0f, 179.0f) * 0.5f);
    return radiusStart + length * std::tan(half);
}

float LightBeam::WorldLength() const {
    return length * std::abs(transform().LossyScale().z);
}

float LightBeam::WorldRadiusStart() const {
    const glm::vec3 s = glm::abs(transform().LossyScale());
    return radiusStart * std::max(s.x, s.y);
}

float LightBeam::WorldRadiusEnd() const {
    const glm::vec3 s = glm::abs(transform().LossyScale());
    return RadiusEnd() * std::max(s.x, s.y);
}

bool RigBuilder::Build() {
    built_ = false;
    // An empty list builds.
    for (const auto& r : rigs)
        if (!r) return false;
    built_ = true;
    return true;
}

}  // namespace engine
