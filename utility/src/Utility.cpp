/*
 * Gives scene objects small behaviours that work independently of one another. The looping tweens
 * read their transforms once in Start and then leave the motion to the tween, while the billboard,
 * the gravity and the camera locks reapply their effect on every engine callback. The on-demand
 * components bind methods by name in Awake, so a call by name works only after that. The batch
 * setters gather their targets afresh on each call and keep no list in between.
 */
#include "Tamsel/Utility.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/console.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Tamsel {

using engine::FieldVisitor;

// NaN never compares equal, so in the loop variant it runs through all nine passes and still comes
// back as text.
std::string ShortestFloat(float value) {
    char buffer[32];
#ifdef __EMSCRIPTEN__
    // emscripten's libc++ has no floating-point to_chars: the shortest %g text that reads back
    // as the same float.
    for (int digits = 1; digits <= 9; ++digits) {
        // Nine significant digits are enough to restore any float, so the last pass succeeds for
        // every number. 1.5625 is tried as "2", "1.6", "1.56" and "1.562" before "1.5625" matches.
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
#else
    // to_chars writes no terminating zero, so the string has to be built from the range that ends
    // at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
#endif
}

// ---- motion ----

void AutoScale::Fields(FieldVisitor& v) {
    v.Field("toScale", toScale);
    v.Field("useScaleFactor", useScaleFactor);
    v.Field("scaleFactor", scaleFactor);
    v.Field("duration", duration);
    v.Field("scaleEase", scaleEase);
}

void AutoScale::Start() {
    // The factor multiplies the scale the object has at this moment: 2 with a factor of 1.5 gives
    // a target of 3. Without it, toScale is an absolute local scale.
    const glm::vec3 target = useScaleFactor ? transform().LocalScale() * scaleFactor : toScale;
    engine::DoScale(transform(), target, duration).SetLoops(-1, engine::LoopType::Yoyo).SetEase(scaleEase);
}

void ScalePuncher::Fields(FieldVisitor& v) {
    v.Field("root", root);
    v.Field("scalePunchAmount", scalePunchAmount);
    v.Field("punchTime", punchTime);
}

void ScalePuncher::Awake() {
    RegisterMethod("PunchScale", [this] { PunchScale(); });
}

// Does nothing while root is unset.
void ScalePuncher::PunchScale() {
    if (engine::Transform* t = root.Get()) engine::DoPunchScale(*t, scalePunchAmount, punchTime, 10, 1.0f);
}

void MoveLoop::Fields(FieldVisitor& v) {
    v.Field("moveOffset", moveOffset);
    v.Field("duration", duration);
}

void MoveLoop::Start() {
    // The end point is fixed here: from (1, 0, 0) an offset of (0, 2, 0) swings the object between
    // that point and (1, 2, 0). Later edits of moveOffset have no effect on the running tween.
    engine::DoMove(transform(), transform().Position() + moveOffset, duration)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo);
}

void HandMovement::Fields(FieldVisitor& v) {
    v.Field("lPos", lPos);
    v.Field("rPos", rPos);
}

void HandMovement::Start() {
    engine::Transform* l = lPos.Get();
    engine::Transform* r = rPos.Get();
    if (!l || !r) return;
    // The tween starts from wherever the object is, so it must be placed on the left mark first;
    // otherwise it would swing between its scene position and the right mark. Both marks are read
    // only once.
    transform().SetPosition(l->Position());
    engine::DoMove(transform(), r->Position(), 0.5f)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo);
}

void LookAtCam::Awake() {
    // Looked up once, so a later change of main camera is not followed.
    m_camera.Reset(engine::Camera::Main());
}

void LookAtCam::Update() {
    if (engine::Camera* c = m_camera.Get()) transform().LookAt(c->transform().Position());
}

// ---- physics ----

void CustomGravity::Fields(FieldVisitor& v) {
    v.Field("thisRigid", thisRigid);
    v.Field("g", g);
}

// Fills only an empty reference, so a body assigned by hand is kept.
void CustomGravity::OnValidate() {
    if (!thisRigid.Get()) thisRigid.Reset(GetComponent<engine::Rigidbody>());
}

void CustomGravity::Awake() {
    _force = glm::vec3(0.0f, 1.0f, 0.0f) * g;
    // Engine gravity has to be off, or it would add to the force applied in FixedUpdate.
    if (engine::Rigidbody* rb = thisRigid.Get()) rb->SetUseGravity(false);
}

void CustomGravity::FixedUpdate() {
    // Acceleration mode leaves mass out of the result, so light and heavy bodies fall alike.
    if (engine::Rigidbody* rb = thisRigid.Get())
        rb->AddForce(_force, engine::physics::ForceMode::Acceleration);
}

void QuickPhysicsSetup::Fields(FieldVisitor& v) {
    v.Field("physicMaterial", physicMaterial);
    v.Field("mass", mass);
}

void QuickPhysicsSetup::Awake() {
    RegisterMethod("SetProperties", [this] { SetProperties(); });
}

// The mass goes to each body whole, not shared out: three bodies with mass 1 weigh 3 together.
void QuickPhysicsSetup::SetProperties() {
    std::vector<engine::Collider*> colliders;
    GetComponentsInChildren(colliders);
    for (engine::Collider* c : colliders) c->SetMaterial(physicMaterial);
    std::vector<engine::Rigidbody*> bodies;
    GetComponentsInChildren(bodies);
    for (engine::Rigidbody* rb : bodies) rb->SetMass(mass);
}

void RagdollSetter::Fields(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("isKinematic", isKinematic);
    v.Field("enableProjection", enableProjection);
    v.Field("enablePreprocessing", enablePreprocessing);
    v.Field("drag", drag);
    v.Field("angularDrag", angularDrag);
}

// ChangeMasses needs an argument and is not bound by name here.
void RagdollSetter::Awake() {
    RegisterMethod("UpdateAll", [this] { UpdateAll(); });
    RegisterMethod("UpdateRigidBodies", [this] { UpdateRigidBodies(); });
    RegisterMethod("UpdateColliders", [this] { UpdateColliders(); });
    RegisterMethod("UpdateJoints", [this] { UpdateJoints(); });
    RegisterMethod("DeleteAll", [this] { DeleteAll(); });
}

void RagdollSetter::UpdateRigidBodies() {
    std::vector<engine::Rigidbody*> bodies;
    GetComponentsInChildren(bodies);
    for (engine::Rigidbody* rb : bodies) {
        rb->SetDrag(drag);
        rb->SetAngularDrag(angularDrag);
        rb->SetIsKinematic(isKinematic);
    }
    engine::Console::Log("Rigidbody Updated!");
}

void RagdollSetter::UpdateColliders() {
    std::vector<engine::Collider*> colliders;
    GetComponentsInChildren(colliders);
    for (engine::Collider* c : colliders) c->SetIsTrigger(isTrigger);
    engine::Console::Log("Colliders Updated!");
}

void RagdollSetter::UpdateJoints() {
    std::vector<engine::CharacterJoint*> joints;
    GetComponentsInChildren(joints);
    for (engine::CharacterJoint* j : joints) {
        j->SetEnableProjection(enableProjection);
        j->SetEnablePreprocessing(enablePreprocessing);
    }
    engine::Console::Log("Joints Updated!");
}

void RagdollSetter::UpdateAll() {
    UpdateRigidBodies();
    UpdateColliders();
    UpdateJoints();
}

// Scales the current masses, so calls compound: a mass of 3 with factor 2 becomes 6, then 12.
void RagdollSetter::ChangeMasses(float factor) {
    std::vector<engine::Rigidbody*> bodies;
    GetComponentsInChildren(bodies);
    for (engine::Rigidbody* rb : bodies) rb->SetMass(rb->Mass() * factor);
    // The shortest text that reads back as the factor: "2", not "2.000000".
    engine::Console::Log("Rigidbody Mass Updated By factor " + ShortestFloat(factor));
}

// Joints go first and bodies last, because joints and colliders depend on the bodies. Each list is
// complete before its first destruction, so the hierarchy is not searched while it changes. The
// objects themselves stay.
void RagdollSetter::DeleteAll() {
    std::vector<engine::CharacterJoint*> joints;
    GetComponentsInChildren(joints);
    for (engine::CharacterJoint* j : joints) engine::DestroyImmediate(j);
    std::vector<engine::Collider*> colliders;
    GetComponentsInChildren(colliders);
    for (engine::Collider* c : colliders) engine::DestroyImmediate(c);
    std::vector<engine::Rigidbody*> bodies;
    GetComponentsInChildren(bodies);
    for (engine::Rigidbody* rb : bodies) engine::DestroyImmediate(rb);
}

// ---- camera locks ----

void LockCameraX::PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) {
    // Other stages pass through untouched. Only one coordinate is written, so locks on different
    // axes can be combined.
    if (stage == Stage::Body) state.rawPosition.x = m_XPosition;
}

void LockCameraY::PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) {
    if (stage == Stage::Body) state.rawPosition.y = m_YPosition;
}

void LockCameraZ::PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& state, float) {
    if (stage == Stage::Body) state.rawPosition.z = m_ZPosition;
}

// Each string must equal the name in the class's WF_COMPONENT line; change both together.
void RegisterUtilityTypes() {
    engine::ComponentRegistry::Register<AutoScale>("Tamsel::AutoScale");
    engine::ComponentRegistry::Register<ScalePuncher>("Tamsel::ScalePuncher");
    engine::ComponentRegistry::Register<MoveLoop>("Tamsel::MoveLoop");
    engine::ComponentRegistry::Register<HandMovement>("Tamsel::HandMovement");
    engine::ComponentRegistry::Register<LookAtCam>("Tamsel::LookAtCam");
    engine::ComponentRegistry::Register<CustomGravity>("Tamsel::CustomGravity");
    engine::ComponentRegistry::Register<QuickPhysicsSetup>("Tamsel::QuickPhysicsSetup");
    engine::ComponentRegistry::Register<RagdollSetter>("Tamsel::RagdollSetter");
    engine::ComponentRegistry::Register<LockCameraX>("Tamsel::LockCameraX");
    engine::ComponentRegistry::Register<LockCameraY>("Tamsel::LockCameraY");
    engine::ComponentRegistry::Register<LockCameraZ>("Tamsel::LockCameraZ");
    engine::ComponentRegistry::Register<WaterTag>("Tamsel::WaterTag");
}

}  // namespace Tamsel
