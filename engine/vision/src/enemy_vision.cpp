#include "engine/enemy_vision.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/math.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/vision_cone.hpp"

namespace engine {

void EnemyVision::Fields(FieldVisitor& v) {
    v.Field("viewAngle", viewAngle);
    v.Field("viewRange", viewRange);
    v.Field("eyeHeight", eyeHeight);
    v.Field("targetHeight", targetHeight);
    v.Field("obstacleMask", obstacleMask);
    v.Field("targetTag", targetTag);
    v.Field("detectTime", detectTime);
    v.Field("loseSightTime", loseSightTime);
    v.Field("chaseSpeed", chaseSpeed);
    v.Field("turnSpeed", turnSpeed);
    v.Field("touchRange", touchRange);
    v.Field("stopDistance", stopDistance);
    v.Field("visionCone", visionCone);
}

std::string_view EnemyVision::StateName() const {
    switch (state_) {
        case VisionState::Idle:
            return "Idle";
        case VisionState::Alert:
            return "Alert";
        case VisionState::Chase:
            return "Chase";
        case VisionState::Dead:
            return "Dead";
    }
    return "Idle";
}

void EnemyVision::SetConeVisible(bool visible) {
    if (GameObject* cone = visionCone.Get()) cone->SetActive(visible);
}

void EnemyVision::Kill() {
    if (state_ == VisionState::Dead) return;
    state_ = VisionState::Dead;
    seeing_ = false;
    SyncLateUpdate();
    onDeath.Invoke();
    SetEnabled(false);
}

void EnemyVision::SyncLateUpdate() {
    if (static_cast<int>(state_) == syncedState_) return;
    syncedState_ = static_cast<int>(state_);
    // Only the chase moves in LateUpdate: in every other state the frame loop passes over it.
    SkipLateUpdate(state_ != VisionState::Chase);
    // The drawn cone shows the state; it waits for this call instead of asking every frame.
    if (GameObject* cone = visionCone.Get())
        if (auto* r = cone->GetComponent<VisionConeRenderer>()) r->VisionStateChanged();
}

void EnemyVision::OnEnable() {
    switchedOn_ = true;
    SyncLateUpdate();
}

void EnemyVision::OnDisable() {
    switchedOn_ = false;
    // Switched off: nothing is seen or chased any more (a dead vision stays dead).
    if (state_ != VisionState::Dead) state_ = VisionState::Idle;
    seeing_ = false;
    touching_ = false;
    alertTimer_ = lostTimer_ = 0.0f;
    SyncLateUpdate();
}

namespace {
// The last target a vision found by tag, and in which frame. A level's ghosts all look for the
// same target on their first frame; each search walks every object of every scene, so at
// thousands of ghosts that first frame cost seconds. Later visions of the same frame take the
// answer while it still holds (alive, active, same tag); a miss is not kept.
struct TagLookup {
    long long frame = -1;
    std::string tag;
    Ref<GameObject> found;
};

GameObject* FindTagged(const std::string& tag) {
    static TagLookup last;
    const long long frame = Time::FrameCount();
    if (last.frame == frame && last.tag == tag) {
        GameObject* o = last.found.Get();
        if (o && o->ActiveInHierarchy() && o->CompareTag(tag)) return o;
    }
    GameObject* o = SceneManager::FindWithTag(tag);
    if (!o) return nullptr;
    last.frame = frame;
    last.tag = tag;
    last.found.Reset(o);
    return o;
}
}  // namespace

Transform* EnemyVision::FindTarget() {
    if (Transform* t = target_.Get()) return t;
    // Looking a tag up walks the scenes: do it at most a few times a second while missing.
    retargetTimer_ -= Time::DeltaTime();
    if (retargetTimer_ > 0.0f) return nullptr;
    retargetTimer_ = 0.25f;
    if (GameObject* o = FindTagged(targetTag)) target_.Reset(&o->transform());
    return target_.Get();
}

bool EnemyVision::InCone(const glm::vec3& point) const {
    const Transform& t = transform();
    glm::vec3 to = point - (t.Position() + glm::vec3(0.0f, eyeHeight, 0.0f));
    const float distance = glm::length(to);
    if (distance > viewRange) return false;
    // All-round sight needs no angle: the dot product of two opposite unit vectors can round
    // below cos(180 degrees), which blinded such a ghost whenever it faced straight away.
    if (viewAngle >= 360.0f) return true;
    to.y = 0.0f;
    const float flat = glm::length(to);
    if (flat < 1e-4f) return true;
    glm::vec3 fwd = t.Forward();
    fwd.y = 0.0f;
    const float fl = glm::length(fwd);
    if (fl < 1e-4f) return false;
    const float cosAngle = glm::dot(to / flat, fwd / fl);
    return cosAngle >= std::cos(glm::radians(viewAngle * 0.5f));
}

float EnemyVision::ClearDistance(const glm::vec3& eye, const glm::vec3& aim, float distance) const {
    if (obstacleMask.value == 0 || distance < 1e-4f) return distance;
    RaycastHit hit;
    if (!Physics::Raycast(eye, (aim - eye) / distance, distance, obstacleMask, hit, false)) return distance;
    return std::min(hit.distance, distance);
}

bool EnemyVision::LineOfSight(const glm::vec3& eye, const glm::vec3& aim, float distance) const {
    return ClearDistance(eye, aim, distance) >= distance;
}

glm::vec3 EnemyVision::FlatForward() const {
    glm::vec3 fwd = transform().Forward();
    fwd.y = 0.0f;
    const float l = glm::length(fwd);
    return l < 1e-4f ? glm::vec3(0.0f, 0.0f, 1.0f) : fwd / l;
}

float EnemyVision::SightReach(const glm::vec3& flatDirection) const {
    glm::vec3 dir(flatDirection.x, 0.0f, flatDirection.z);
    const float dl = glm::length(dir);
    const float dh = targetHeight - eyeHeight;
    if (dl < 1e-6f || std::fabs(dh) >= viewRange) return 0.0f;
    dir /= dl;
    // the horizontal distance at which the aim point is exactly viewRange from the eye
    const float reach = std::sqrt(viewRange * viewRange - dh * dh);
    const glm::vec3 base = transform().Position();
    const glm::vec3 eye = base + glm::vec3(0.0f, eyeHeight, 0.0f);
    const glm::vec3 aim = base + dir * reach + glm::vec3(0.0f, targetHeight, 0.0f);
    const float length = glm::length(aim - eye);
    if (length < 1e-6f) return reach;
    // a target nearer along the same line is seen up to the first obstacle on it
    return reach * ClearDistance(eye, aim, length) / length;
}

void EnemyVision::Update() {
    if (state_ == VisionState::Dead) return;
    // The seen callback fires after the sight test and its ray: its storage arrives meanwhile.
    onSeen.Prefetch();
    Transform* target = FindTarget();
    const float dt = Time::DeltaTime();
    if (!target) {
        seeing_ = false;
        return;
    }
    const glm::vec3 self = transform().Position();
    const glm::vec3 targetPos = target->Position();
    const glm::vec3 eye = self + glm::vec3(0.0f, eyeHeight, 0.0f);
    const glm::vec3 aim = targetPos + glm::vec3(0.0f, targetHeight, 0.0f);
    const float distance = glm::length(aim - eye);

    // The cheap tests first, so most ghosts cast no ray in most frames.
    seeing_ = InCone(aim) && LineOfSight(eye, aim, distance);
    const int wholeDistance = static_cast<int>(distance);
    if (seeing_) onSeen.Invoke(targetPos, wholeDistance);

    switch (state_) {
        case VisionState::Idle:
            if (seeing_) {
                state_ = VisionState::Alert;
                alertTimer_ = 0.0f;
                onAlert.Invoke(targetPos);
                if (state_ != VisionState::Alert) break;  // a callback switched us off
                if (detectTime <= 0.0f) {
                    state_ = VisionState::Chase;
                    lostTimer_ = 0.0f;
                    lostSight_ = false;
                    onDetect.Invoke(targetPos, wholeDistance);
                }
            }
            break;
        case VisionState::Alert:
            if (!seeing_) {
                state_ = VisionState::Idle;
                break;
            }
            alertTimer_ += dt;
            if (alertTimer_ >= detectTime) {
                state_ = VisionState::Chase;
                lostTimer_ = 0.0f;
                lostSight_ = false;
                onDetect.Invoke(targetPos, wholeDistance);
            }
            break;
        case VisionState::Chase:
            if (seeing_) {
                lostTimer_ = 0.0f;
                if (lostSight_) {
                    lostSight_ = false;
                    onDetect.Invoke(targetPos, wholeDistance);
                }
            } else {
                lostSight_ = true;
                lostTimer_ += dt;
                if (lostTimer_ >= loseSightTime) state_ = VisionState::Idle;
            }
            break;
        case VisionState::Dead:
            break;
    }
    SyncLateUpdate();
    // A callback may have switched us off. The flag that OnEnable/OnDisable keep answers that
    // without reading the object and its parents, one cache miss less per ghost and frame.
    if (state_ == VisionState::Dead || !switchedOn_) return;

    glm::vec3 flat = targetPos - self;
    flat.y = 0.0f;
    const bool inTouch = glm::length(flat) <= touchRange;
    if (inTouch && !touching_) {
        touching_ = true;
        onTouch.Invoke(targetPos);
    } else if (!inTouch) {
        touching_ = false;
    }
}

void EnemyVision::LateUpdate() {
    // The chase moves after routines and tweens, so idle wandering cannot turn it away.
    if (state_ != VisionState::Chase) return;
    Transform* target = target_.Get();
    if (!target) return;
    Transform& t = transform();
    const float dt = Time::DeltaTime();
    glm::vec3 to = target->Position() - t.Position();
    to.y = 0.0f;
    const float dist = glm::length(to);
    if (dist < 1e-4f) return;
    const glm::quat want = Mathf::LookRotation(to / dist);
    const float cosHalf = std::min(1.0f, std::fabs(glm::dot(t.Rotation(), want)));
    const float angle = glm::degrees(2.0f * std::acos(cosHalf));
    const float step = turnSpeed * dt;
    if (angle <= step || angle < 1e-3f)
        t.SetRotation(want);
    else
        t.SetRotation(Mathf::Slerp(t.Rotation(), want, step / angle));
    if (dist > stopDistance) {
        const float move = std::min(chaseSpeed * dt, dist - stopDistance);
        t.SetPosition(t.Position() + to / dist * move);
    }
}

void RegisterVisionComponents() {
    ComponentRegistry::Register<EnemyVision>("Engine::EnemyVision");
    RegisterVisionConeComponents();
}

}  // namespace engine
