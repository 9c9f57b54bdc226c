#pragma once
// Small designer helpers: looping motion and scale tweens, a scale punch, a gravity of its own
// for one rigid body, batch settings for the physics parts of a ragdoll, a billboard facing the
// camera, three virtual-camera extensions that pin one coordinate of the camera, and the water
// marker. None of them talks to the signal bus. The on-demand operations are also registered
// as named methods, so a trigger event or a designer command can call them by name.
#include "engine/camera.hpp"
#include "engine/cameras/virtual_camera.hpp"
#include "engine/ease.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/physics/components.hpp"
#include "engine/serialize.hpp"

namespace Tamsel {

/// Scales the object to a target and back forever (yoyo) from its first frame.
class AutoScale : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::AutoScale")
    glm::vec3 toScale{1.0f};
    bool useScaleFactor = false;
    float scaleFactor = 1.0f;
    float duration = 1.0f;
    engine::Ease scaleEase = engine::Ease::Linear;
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Start() override;
};

/// Punches the local scale of `root` on demand.
class ScalePuncher : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::ScalePuncher")
    engine::Ref<engine::Transform> root;
    glm::vec3 scalePunchAmount{0.2f};
    float punchTime = 0.2f;
    void PunchScale();
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
};

/// Moves the object by an offset and back forever from its first frame.
class MoveLoop : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::MoveLoop")
    glm::vec3 moveOffset{0.0f};
    float duration = 1.0f;
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Start() override;
};

/// Swings the object between two marks forever (a tutorial hand).
class HandMovement : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::HandMovement")
    engine::Ref<engine::Transform> lPos;
    engine::Ref<engine::Transform> rPos;
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Start() override;
};

/// Turns the object to face the main camera every frame.
class LookAtCam : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::LookAtCam")
    engine::Ref<engine::Camera> m_camera;

  protected:
    void Awake() override;
    void Update() override;
};

/// Replaces the engine gravity of one rigid body with its own acceleration along world up.
class CustomGravity : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::CustomGravity")
    engine::Ref<engine::Rigidbody> thisRigid;
    /// Units per second squared along world up, read when the component is created.
    float g = -9.8f;
    glm::vec3 Force() const { return _force; }
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void OnValidate() override;
    void Awake() override;
    void FixedUpdate() override;

  private:
    glm::vec3 _force{0.0f};
};

/// Gives every collider of the object and its active descendants one physics material, and
/// every rigid body one mass.
class QuickPhysicsSetup : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::QuickPhysicsSetup")
    engine::PhysicsMaterial physicMaterial;
    float mass = 1.0f;
    void SetProperties();
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
};

/// Batch settings for a ragdoll's bodies, colliders and joints (the object and its active
/// descendants).
class RagdollSetter : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::RagdollSetter")
    bool isTrigger = false;
    bool isKinematic = false;
    bool enableProjection = false;
    bool enablePreprocessing = false;
    float drag = 0.3f;
    float angularDrag = 0.3f;

    void UpdateAll();
    void UpdateRigidBodies();
    void UpdateColliders();
    void UpdateJoints();
    void ChangeMasses(float factor);
    void DeleteAll();
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
};

/// Pins the virtual camera's x after its body stage.
class LockCameraX : public engine::CameraExtension {
  public:
    WF_COMPONENT("Tamsel::LockCameraX")
    float m_XPosition = 0.0f;
    void Fields(engine::FieldVisitor& v) override { v.Field("m_XPosition", m_XPosition); }
    void PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) override;
};

/// Pins the virtual camera's y after its body stage.
class LockCameraY : public engine::CameraExtension {
  public:
    WF_COMPONENT("Tamsel::LockCameraY")
    float m_YPosition = 10.0f;
    void Fields(engine::FieldVisitor& v) override { v.Field("m_YPosition", m_YPosition); }
    void PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) override;
};

/// Pins the virtual camera's z after its body stage.
class LockCameraZ : public engine::CameraExtension {
  public:
    WF_COMPONENT("Tamsel::LockCameraZ")
    float m_ZPosition = 10.0f;
    void Fields(engine::FieldVisitor& v) override { v.Field("m_ZPosition", m_ZPosition); }
    void PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) override;
};

/// Marks water objects; nothing looks it up.
class WaterTag : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::WaterTag")
};

/// The shortest text that reads back as the same float ("2", "0.1", "1.5625").
std::string ShortestFloat(float value);

/// Registers the helpers for scene files.
void RegisterUtilityTypes();

}  // namespace Tamsel
