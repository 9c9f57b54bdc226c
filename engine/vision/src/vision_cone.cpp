#include "engine/vision_cone.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"

namespace engine {

void VisionConeRenderer::Fields(FieldVisitor& v) {
    FanRenderer::Fields(v);
    v.Field("vision", vision);
    v.Field("degreesPerRay", degreesPerRay);
    v.Field("idleColor", idleColor);
    v.Field("alertColor", alertColor);
    v.Field("chaseColor", chaseColor);
}

const Color& VisionConeRenderer::ColorFor(VisionState state) const {
    switch (state) {
        case VisionState::Alert:
            return alertColor;
        case VisionState::Chase:
            return chaseColor;
        default:
            return idleColor;
    }
}

void VisionConeRenderer::Awake() {
    if (!vision.Get()) {
        for (Transform* t = &transform(); t; t = t->Parent())
            if (auto* found = t->gameObject().GetComponent<EnemyVision>()) {
                vision.Reset(found);
                break;
            }
    }
    Rebuild();
}

void VisionConeRenderer::LateUpdate() {
    Rebuild();
}

void VisionConeRenderer::ApplyColor(VisionState state) {
    // the block is set only when the state changes, so a steady frame copies nothing
    if (shownState_ == static_cast<int>(state)) return;
    shownState_ = static_cast<int>(state);
    block_.SetColor(Material::ColorId(), ColorFor(state));
    SetPropertyBlock(block_);
}

void VisionConeRenderer::Rebuild() {
    EnemyVision* v = vision.Get();
    if (!v || v->viewAngle <= 0.0f || v->viewRange <= 0.0f) {
        rim.clear();
        return;
    }
    ApplyColor(v->State());
    const float angle = std::min(v->viewAngle, 360.0f);
    const float step = std::max(degreesPerRay, 0.5f);
    const int sectors = std::max(1, static_cast<int>(std::ceil(angle / step)));
    rim.resize(static_cast<std::size_t>(sectors) + 1);  // no allocation once sized

    const Transform& eyeT = v->transform();
    const glm::vec3 origin = eyeT.Position();
    const glm::vec3 fwd = v->FlatForward();
    const glm::vec3 right(fwd.z, 0.0f, -fwd.x);  // +90 degrees of yaw
    // Rays are cast only when an obstacle is within sight range; most frames of most cones
    // then cost a few multiplications per rim point.
    const float dh = v->targetHeight - v->eyeHeight;
    const float reachAll =
        std::fabs(dh) >= v->viewRange ? 0.0f : std::sqrt(v->viewRange * v->viewRange - dh * dh);
    bool obstacles = false;
    if (v->obstacleMask.value != 0)
        obstacles = Physics::OverlapSphere(origin + glm::vec3(0.0f, v->eyeHeight, 0.0f), v->viewRange,
                                           v->obstacleMask, near_, false) > 0;
    const float fullReach = obstacles ? 0.0f : reachAll;

    // With nothing in the way the rim is a fixed shape in the cone's own space: turning the
    // ghost turns it through the hierarchy. It is then rebuilt only when the values or the
    // cone's place under the vision change.
    ShapeKey key{v->viewAngle,
                 v->viewRange,
                 v->eyeHeight,
                 v->targetHeight,
                 step,
                 transform().LocalPosition(),
                 transform().LocalRotation(),
                 transform().LocalScale(),
                 eyeT.LossyScale()};
    const bool upright = transform().Parent() == &eyeT && std::fabs(eyeT.Up().y - 1.0f) < 1e-5f;
    if (!obstacles && upright && shapeValid_ && key == shape_ &&
        rim.size() == static_cast<std::size_t>(sectors) + 1)
        return;
    shape_ = key;
    shapeValid_ = !obstacles && upright;

    const glm::mat4 toLocal = glm::inverse(transform().LocalToWorldMatrix());
    const float planeY = transform().Position().y;
    const float first = -angle * 0.5f;
    for (int k = 0; k <= sectors; ++k) {
        const float a = glm::radians(first + angle * static_cast<float>(k) / static_cast<float>(sectors));
        const glm::vec3 dir = fwd * std::cos(a) + right * std::sin(a);
        const float reach = obstacles ? v->SightReach(dir) : fullReach;
        glm::vec3 p = origin + dir * reach;
        p.y = planeY;
        rim[static_cast<std::size_t>(k)] = glm::vec3(toLocal * glm::vec4(p, 1.0f));
    }
}

void RegisterVisionConeComponents() {
    ComponentRegistry::Register<VisionConeRenderer>("Engine::VisionConeRenderer");
}

}  // namespace engine
