/*
 * Works out a camera's pose from its follow and look-at targets, and keeps the shared list of
 * enabled cameras from which CameraBrain picks. An update goes through body, aim, noise and
 * finalize, and after each stage the extensions on the same object may change `state_`. The raw
 * pose is then written to the transform, which is where the next update starts its damping.
 */
#include "engine/cameras/virtual_camera.hpp"

#include <algorithm>
#include <cmath>

#include "engine/time.hpp"

namespace engine {

namespace {

// The share of the remaining gap closed over dt so that 1% is left after `seconds`.
float DampFraction(float seconds, float dt) {
    if (seconds <= 0.0f) return 1.0f;
    if (dt <= 0.0f) return 0.0f;
    constexpr float kLn100 = 4.60517019f;
    // For seconds = 0.5, a step of 0.1 closes about 60% of the gap. Two steps of 0.05 close about
    // 37% each and leave the same 40%, so damping does not depend on the frame rate.
    return 1.0f - std::exp(-kLn100 * dt / seconds);
}

// A function-local static is built on first use, so it exists whenever a camera first asks for it.
std::vector<Ref<VirtualCamera>>& Live() {
    static std::vector<Ref<VirtualCamera>> live;
    return live;
}
long long nextActivation = 0;

}  // namespace

CameraState CameraState::Lerp(const CameraState& a, const CameraState& b, float t) {
    t = Mathf::Clamp01(t);
    CameraState s;
    s.rawPosition = a.rawPosition + (b.rawPosition - a.rawPosition) * t;
    s.rawOrientation = Mathf::Slerp(a.rawOrientation, b.rawOrientation, t);
    s.positionCorrection = a.positionCorrection + (b.positionCorrection - a.positionCorrection) * t;
    s.fieldOfView = a.fieldOfView + (b.fieldOfView - a.fieldOfView) * t;
    return s;
}

void VirtualCamera::Fields(FieldVisitor& v) {
    v.Field("priority", priority);
    v.Field("follow", follow);
    v.Field("followOffset", followOffset);
    v.Field("followSpace", followSpace);
    v.Field("lookAt", lookAt);
    v.Field("fieldOfView", fieldOfView);
    v.Field("damping", damping);
    v.Field("aimDamping", aimDamping);
}

void VirtualCamera::Awake() {
    state_.rawPosition = transform().Position();
    state_.rawOrientation = transform().Rotation();
    state_.fieldOfView = fieldOfView;
}

void VirtualCamera::OnEnable() {
    // The counter only grows, so enabling a camera again ranks it as newer than those enabled
    // before.
    activation_ = ++nextActivation;
    auto& live = Live();
    // Dead references are dropped here, and the camera is appended last, which keeps the list in
    // order of enabling.
    live.erase(std::remove_if(live.begin(), live.end(), [](const Ref<VirtualCamera>& r) { return !r; }),
               live.end());
    live.emplace_back(this);
}

void VirtualCamera::OnDisable() {
    auto& live = Live();
    live.erase(std::remove_if(live.begin(), live.end(),
                              [this](const Ref<VirtualCamera>& r) { return !r || r.Get() == this; }),
               live.end());
}

const std::vector<Ref<VirtualCamera>>& VirtualCamera::AllLive() {
    return Live();
}

VirtualCamera* VirtualCamera::FindLive(std::string_view objectName) {
    for (const auto& r : Live())
        if (VirtualCamera* c = r.Get(); c && c->Name() == objectName) return c;
    return nullptr;
}

void VirtualCamera::UpdateCameraState(float dt) {
    const long long frame = Time::FrameCount();
    // A second call in the same frame does nothing, so several callers cannot damp the camera
    // twice. ForceCameraState skips this check and does not record the frame.
    if (frame == lastUpdateFrame_) return;
    lastUpdateFrame_ = frame;
    ForceCameraState(dt);
}

void VirtualCamera::ForceCameraState(float dt) {
    Transform& self = transform();
    CameraState s;
    s.fieldOfView = fieldOfView;

    // Body. The transform holds last frame's position, so a lost target leaves the camera there.
    const Vec3 current = self.Position();
    s.rawPosition = current;
    if (Transform* target = follow.Get()) {
        // In TargetLocal the offset turns with the target: (0, 2, -5) becomes (0, 2, 5) once the
        // target has turned 180 degrees about the vertical axis.
        const Vec3 offset =
            followSpace == FollowSpace::TargetLocal ? target->Rotation() * followOffset : followOffset;
        const Vec3 desired = target->Position() + offset;
        s.rawPosition = current + (desired - current) * DampFraction(damping, dt);
    }
    // Replacing the whole state drops last frame's correction, so shake does not pile up.
    state_ = s;
    RunExtensions(CameraStage::Body, dt);

    // Aim.
    const Quat currentRotation = self.Rotation();
    state_.rawOrientation = currentRotation;
    if (Transform* target = lookAt.Get()) {
        // Aims from the position the body extensions left, not from the old transform.
        const Vec3 to = target->Position() - state_.rawPosition;
        // A target at the camera's own position gives no direction, so the rotation is kept.
        if (glm::dot(to, to) > 1e-12f) {
            const Quat desired = Mathf::LookRotation(to);
            state_.rawOrientation = Mathf::Slerp(currentRotation, desired, DampFraction(aimDamping, dt));
        }
    }
    RunExtensions(CameraStage::Aim, dt);

    // Noise.
    state_.positionCorrection += shakeOffset_;
    RunExtensions(CameraStage::Noise, dt);

    RunExtensions(CameraStage::Finalize, dt);

    // Only the raw pose is written. The correction stays in `state_`, so shake never becomes the
    // start of the next damping step.
    self.SetPosition(state_.rawPosition);
    self.SetRotation(state_.rawOrientation);
}

void VirtualCamera::RunExtensions(CameraStage stage, float dt) {
    // Walks the object's own component list: no copy, so the pipeline allocates nothing.
    // By index: an extension that adds a component mid-walk must not invalidate the loop.
    const auto& components = gameObject().Components();
    // The size is read again each step, so a component added during the walk is reached in the
    // same stage.
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto* ext = dynamic_cast<CameraExtension*>(components[i].get());
        if (ext && !ext->IsDestroying() && ext->IsActiveAndEnabled())
            ext->PostPipelineStage(*this, stage, state_, dt);
    }
}

}  // namespace engine
