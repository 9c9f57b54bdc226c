#pragma once
// The camera brain sits on the object with the engine Camera. Each LateUpdate it runs the
// pipeline of every live virtual camera, picks the one with the highest priority (the most
// recently enabled wins a tie), blends to it over the default blend time with the blend ease,
// and writes the main camera's position, rotation and field of view. With no live virtual
// camera it leaves the camera alone.
#include "engine/camera.hpp"
#include "engine/cameras/virtual_camera.hpp"
#include "engine/ease.hpp"

namespace engine {

class CameraBrain : public Component {
  public:
    WF_COMPONENT("Engine::CameraBrain")

    // ---- designer fields ----
    float defaultBlendTime = 2.0f;  // seconds; 0 = cut
    Ease blendEase = Ease::InOutQuad;
    bool ignoreTimeScale = false;  // blend and damp in unscaled time

    void Fields(FieldVisitor& v) override;

    /// The camera being shown (blended to), or null.
    VirtualCamera* ActiveCamera() const { return active_.Get(); }
    /// True while a blend runs.
    bool IsBlending() const { return blendDuration_ > 0.0f && blendElapsed_ < blendDuration_; }
    /// Blend progress 0..1 before the ease (1 when not blending).
    float BlendProgress() const;
    /// The state written to the camera last frame.
    const CameraState& Output() const { return output_; }
    /// Extra positional offset on the output (world units): shakes of the main camera drive it.
    Vec3 ShakeOffset() const { return shakeOffset_; }
    void SetShakeOffset(const Vec3& offset) { shakeOffset_ = offset; }
    /// Runs one brain update now with `dt` seconds (LateUpdate calls it with the frame's delta).
    void ManualUpdate(float dt);

  protected:
    void LateUpdate() override;

  private:
    VirtualCamera* PickLive() const;
    void Write(const CameraState& state);

    Ref<VirtualCamera> active_;
    Ref<VirtualCamera> blendFrom_;  // null when blending from a frozen state
    CameraState fromState_{};
    CameraState output_{};
    float blendElapsed_ = 0.0f;
    float blendDuration_ = 0.0f;
    Vec3 shakeOffset_{0.0f};
    bool hasOutput_ = false;
};

}  // namespace engine
