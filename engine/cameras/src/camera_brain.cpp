#include "engine/cameras/camera_brain.hpp"

#include "engine/time.hpp"

namespace engine {

void CameraBrain::Fields(FieldVisitor& v) {
    v.Field("defaultBlendTime", defaultBlendTime);
    v.Field("blendEase", blendEase);
    v.Field("ignoreTimeScale", ignoreTimeScale);
}

float CameraBrain::BlendProgress() const {
    if (blendDuration_ <= 0.0f) return 1.0f;
    return Mathf::Clamp01(blendElapsed_ / blendDuration_);
}

void CameraBrain::LateUpdate() {
    ManualUpdate(ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime());
}

VirtualCamera* CameraBrain::PickLive() const {
    VirtualCamera* best = nullptr;
    for (const auto& r : VirtualCamera::AllLive()) {
        VirtualCamera* c = r.Get();
        if (!c || !c->IsLive()) continue;
        if (!best || c->Priority() > best->Priority() ||
            (c->Priority() == best->Priority() && c->ActivationOrder() > best->ActivationOrder()))
            best = c;
    }
    return best;
}

void CameraBrain::ManualUpdate(float dt) {
    // Every live camera keeps tracking, so switching to one never starts from a stale pose.
    // The list is only changed by enabling and disabling, which camera updates do not do.
    const auto& live = VirtualCamera::AllLive();
    for (std::size_t i = 0; i < live.size(); ++i)
        if (VirtualCamera* c = live[i].Get()) c->UpdateCameraState(dt);

    VirtualCamera* next = PickLive();
    VirtualCamera* current = active_.Get();
    if (next != current) {
        if (next && hasOutput_ && defaultBlendTime > 0.0f) {
            // Blend from the outgoing camera while it lives; from mid-blend or a lost camera,
            // start from what the screen shows now so nothing jumps.
            if (current && !IsBlending() && current->IsLive()) {
                blendFrom_.Reset(current);
                fromState_ = current->State();
            } else {
                blendFrom_.Reset();
                fromState_ = output_;
            }
            blendElapsed_ = 0.0f;
            blendDuration_ = defaultBlendTime;
        } else {
            blendFrom_.Reset();
            blendElapsed_ = 0.0f;
            blendDuration_ = 0.0f;
        }
        active_.Reset(next);
    } else if (IsBlending()) {
        blendElapsed_ += dt;
    }
    if (!next) return;

    CameraState out = next->State();
    if (IsBlending()) {
        if (VirtualCamera* from = blendFrom_.Get(); from && from->IsLive()) fromState_ = from->State();
        out = CameraState::Lerp(fromState_, out, EvaluateEase(blendEase, BlendProgress()));
    } else {
        blendFrom_.Reset();
        blendDuration_ = 0.0f;
    }
    Write(out);
}

void CameraBrain::Write(const CameraState& state) {
    output_ = state;
    hasOutput_ = true;
    Transform& t = transform();
    t.SetPosition(state.FinalPosition() + shakeOffset_);
    t.SetRotation(state.rawOrientation);
    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = state.fieldOfView;
}

}  // namespace engine
