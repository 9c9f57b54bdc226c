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
    if (EnemyVision* v = vision.Get()) ApplyColor(v->State());
    stale_ = true;
}

void VisionConeRenderer::LateUpdate() {
    // Only the cheap part runs every frame: the colour. The rim (an overlap query and maybe a
    // ray per rim point) waits until something reads it.
    EnemyVision* v = vision.Get();
    if (v) ApplyColor(v->State());
    stale_ = true;
    // Now the colour is the state's and the rim is stale, later calls change nothing until the
    // state changes or the rim is read (Rebuild). A cone its vision tells of state changes (the
    // first cone on the vision's cone object) sleeps until then: an undrawn level's cones
    // (headless, thousands of ghosts) cost the frame nothing.
    if (v && v->VisionCone() == &gameObject() && gameObject().GetComponent<VisionConeRenderer>() == this)
        SkipLateUpdate(true);
}

void VisionConeRenderer::VisionStateChanged() {
    SkipLateUpdate(false);
}

void VisionConeRenderer::RefreshRim() {
    if (stale_) Rebuild();
}

void VisionConeRenderer::ApplyColor(VisionState state) {
    // the block is set only when the state changes, so a steady frame copies nothing
    if (shownState_ == static_cast<int>(state)) return;
    shownState_ = static_cast<int>(state);
    block_.SetColor(Material::ColorId(), ColorFor(state));
    SetPropertyBlock(block_);
}

void VisionConeRenderer::Rebuild() {
    stale_ = false;
    SkipLateUpdate(false);  // the next LateUpdate marks it stale again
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

    // A ray can be cut short only by a collider overlapping the sight sphere, and only where
    // the sight segment passes through that collider's bounds. Most rim directions of a cone
    // near one wall miss every box: those get the clear reach without a cast, computed exactly
    // as SightReach computes it, so the rim is the one every ray would give.
    boxes_.clear();
    bool castAll = everyRay;
    if (obstacles && !castAll)
        for (Collider* c : near_) {
            Box b{};
            if (!c || !Physics::Bounds(*c, b.min, b.max)) {
                castAll = true;  // bounds unknown: cast every ray
                break;
            }
            // a hair larger than Bullet's box, so rounding can never skip a grazing ray
            b.min -= glm::vec3(1e-3f);
            b.max += glm::vec3(1e-3f);
            boxes_.push_back(b);
        }
    const glm::vec3 eye = origin + glm::vec3(0.0f, v->eyeHeight, 0.0f);
    auto reachAlong = [&](const glm::vec3& dir) {
        if (!obstacles) return fullReach;
        if (castAll) return v->SightReach(dir);
        const glm::vec3 delta = dir * reachAll + glm::vec3(0.0f, dh, 0.0f);
        for (const Box& b : boxes_)
            if (SegmentMeetsBox(eye, delta, b)) return v->SightReach(dir);
        // SightReach's own arithmetic for a ray that meets nothing
        glm::vec3 unit(dir.x, 0.0f, dir.z);
        const float dl = glm::length(unit);
        if (dl < 1e-6f) return 0.0f;
        unit /= dl;
        const glm::vec3 aim = origin + unit * reachAll + glm::vec3(0.0f, v->targetHeight, 0.0f);
        const float length = glm::length(aim - eye);
        if (length < 1e-6f) return reachAll;
        return reachAll * length / length;
    };

    const glm::mat4 toLocal = glm::inverse(transform().LocalToWorldMatrix());
    const float planeY = transform().Position().y;
    const float first = -angle * 0.5f;
    for (int k = 0; k <= sectors; ++k) {
        const float a = glm::radians(first + angle * static_cast<float>(k) / static_cast<float>(sectors));
        const glm::vec3 dir = fwd * std::cos(a) + right * std::sin(a);
        const float reach = reachAlong(dir);
        glm::vec3 p = origin + dir * reach;
        p.y = planeY;
        rim[static_cast<std::size_t>(k)] = glm::vec3(toLocal * glm::vec4(p, 1.0f));
    }
}

bool VisionConeRenderer::SegmentMeetsBox(const glm::vec3& from, const glm::vec3& delta, const Box& box) {
    // slab test of the segment from..from+delta against the box
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = delta[axis];
        if (std::fabs(d) < 1e-9f) {
            if (from[axis] < box.min[axis] || from[axis] > box.max[axis]) return false;
            continue;
        }
        float a = (box.min[axis] - from[axis]) / d;
        float b = (box.max[axis] - from[axis]) / d;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

void RegisterVisionConeComponents() {
    ComponentRegistry::Register<VisionConeRenderer>("Engine::VisionConeRenderer");
}

}  // namespace engine
