#pragma once
// Virtual cameras: framings a designer places in the scene. The camera brain on the main
// camera shows the live one with the highest priority and blends between them.
//
// Each frame a virtual camera runs its pipeline: Body (position: follow target plus offset,
// damped), Aim (rotation: towards the look-at target, damped), Noise (the shake offset), then
// Finalize. After each stage every enabled CameraExtension on the same object may change the
// state. The result is written back to the camera's own transform, so a camera that loses its
// follow target (cleared, or destroyed) stays where it last was.
#include <string_view>
#include <vector>

#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// Where a virtual camera stands and looks, as its pipeline builds it.
struct CameraState {
    Vec3 rawPosition{0.0f};                       // the body's position (world)
    Quat rawOrientation{1.0f, 0.0f, 0.0f, 0.0f};  // the aim's rotation (world)
    Vec3 positionCorrection{0.0f};                // added on top (noise, shakes), not kept between frames
    float fieldOfView = 60.0f;                    // vertical, degrees

    /// Position the view is rendered from.
    Vec3 FinalPosition() const { return rawPosition + positionCorrection; }
    /// Blend of two states at t in 0..1 (positions and field of view linear, rotation spherical).
    static CameraState Lerp(const CameraState& a, const CameraState& b, float t);
};

/// The stages of a virtual camera's pipeline, in the order they run.
enum class CameraStage { Body, Aim, Noise, Finalize };

/// In which space a follow offset is given.
enum class FollowSpace { World, TargetLocal };

class VirtualCamera;

/// Base of components that adjust a virtual camera after a pipeline stage. Put one on the
/// virtual camera's object; it runs only while enabled and active.
class CameraExtension : public Component {
  public:
    using Stage = CameraStage;
    /// Called after each stage of `camera`'s update with the state so far; dt in seconds.
    virtual void PostPipelineStage(VirtualCamera& camera, Stage stage, CameraState& state, float dt) = 0;
};

class VirtualCamera : public Component {
  public:
    WF_COMPONENT("Engine::VirtualCamera")

    // ---- designer fields ----
    int priority = 10;                      // the live camera with the highest priority is shown
    Ref<Transform> follow;                  // null: the camera stays where its transform is
    Vec3 followOffset{0.0f, 0.0f, -10.0f};  // from the follow target, in `followSpace`
    FollowSpace followSpace = FollowSpace::World;
    Ref<Transform> lookAt;      // null: the camera keeps its transform's rotation
    float fieldOfView = 60.0f;  // vertical, degrees
    float damping = 0.0f;       // seconds to settle on the follow position; 0 = hard
    float aimDamping = 0.0f;    // seconds to settle on the look-at rotation; 0 = hard

    void Fields(FieldVisitor& v) override;

    /// Priority (higher wins).
    int Priority() const { return priority; }
    void SetPriority(int p) { priority = p; }
    /// The follow target, or null.
    Transform* Follow() const { return follow.Get(); }
    /// Sets or clears (null) the follow target; the camera stays put while it has none.
    void SetFollow(Transform* target) { follow.Reset(target); }
    Transform* LookAt() const { return lookAt.Get(); }
    void SetLookAt(Transform* target) { lookAt.Reset(target); }

    /// A positional offset added at the Noise stage (world units); camera shakes drive it.
    Vec3 ShakeOffset() const { return shakeOffset_; }
    void SetShakeOffset(const Vec3& offset) { shakeOffset_ = offset; }

    /// True while enabled and its object active: only live cameras can be shown.
    bool IsLive() const { return IsActiveAndEnabled(); }
    /// The state of the last update (the transform's pose before the first).
    const CameraState& State() const { return state_; }
    /// Runs the pipeline once for this frame (repeated calls in one frame do nothing); dt in seconds.
    void UpdateCameraState(float dt);
    /// Runs the pipeline now even if it already ran this frame (tests, cuts).
    void ForceCameraState(float dt);

    /// Live virtual cameras, in the order they became live.
    static const std::vector<Ref<VirtualCamera>>& AllLive();
    /// The live virtual camera whose object has this name, or null.
    static VirtualCamera* FindLive(std::string_view objectName);
    /// Counts activations so the latest of equal priorities can win.
    long long ActivationOrder() const { return activation_; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void RunExtensions(CameraStage stage, float dt);
    CameraState state_{};
    Vec3 shakeOffset_{0.0f};
    long long lastUpdateFrame_ = -1;
    long long activation_ = 0;
};

}  // namespace engine

WF_ENUM_NAMES(engine::FollowSpace, {"World", engine::FollowSpace::World},
              {"TargetLocal", engine::FollowSpace::TargetLocal});
