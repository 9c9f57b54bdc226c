/*
 * Backs the physics components of a game object: colliders, rigid bodies and character joints. A
 * component holds its own settings, and a setter stores the value first, then passes it to the
 * running World if the component has a counterpart there. Enabling a component enters it into the
 * PhysicsSystem and disabling takes it out again, so settings made in between are picked up on
 * entry. World ids are valid for one system only, which is why they are stored with an epoch and
 * compared before use. A Rigidbody has no world id: it acts through the collider BodyCollider
 * picks on the same object.
 */
#include "engine/physics/components.hpp"

#include <cmath>

#include "component_cast.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/walker.hpp"

namespace engine::physics {

namespace {
// ReadCombine matches text against these names as well, so changing one changes both what is
// written and what is accepted.
const char* CombineName(CombineMode m) {
    switch (m) {
        case CombineMode::Average:
            return "Average";
        case CombineMode::Minimum:
            return "Minimum";
        case CombineMode::Multiply:
            return "Multiply";
        case CombineMode::Maximum:
            return "Maximum";
    }
    return "Average";
}

// Takes a mode as a number from 0 to 3 or as its exact name; a missing key keeps the fallback.
// Anything else reaches the throw at the end: 4, 1.5, null, or "average" with a small letter.
CombineMode ReadCombine(const nlohmann::json& j, const char* key, CombineMode fallback) {
    if (!j.contains(key)) return fallback;
    const nlohmann::json& v = j[key];
    if (v.is_number_integer()) {
        const int i = v.get<int>();
        if (i >= 0 && i <= 3) return static_cast<CombineMode>(i);
    } else if (v.is_string()) {
        const std::string text = v.get<std::string>();
        for (int i = 0; i <= 3; ++i)
            if (text == CombineName(static_cast<CombineMode>(i))) return static_cast<CombineMode>(i);
    }
    throw std::invalid_argument(std::string("\"") + key +
                                "\" must be Average, Minimum, Multiply or Maximum, got " + v.dump());
}

// Only a missing key gives the fallback. A key that is present with another type, null included,
// throws.
float ReadNumber(const nlohmann::json& j, const char* key, float fallback) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number, got " + j[key].dump());
    return j[key].get<float>();
}
}  // namespace

void from_json(const nlohmann::json& j, PhysicsMaterial& m) {
    if (!j.is_object()) throw std::invalid_argument("expected a physics material object, got " + j.dump());
    // Read into a copy, so a throw halfway leaves m as it was. Keys that are absent keep m's
    // present values: {"bounciness": 0.5} changes the bounciness alone.
    PhysicsMaterial r = m;
    r.dynamicFriction = ReadNumber(j, "dynamicFriction", r.dynamicFriction);
    r.staticFriction = ReadNumber(j, "staticFriction", r.staticFriction);
    r.bounciness = ReadNumber(j, "bounciness", r.bounciness);
    r.frictionCombine = ReadCombine(j, "frictionCombine", r.frictionCombine);
    r.bounceCombine = ReadCombine(j, "bounceCombine", r.bounceCombine);
    m = r;
}

void to_json(nlohmann::json& j, const PhysicsMaterial& m) {
    j = {{"dynamicFriction", m.dynamicFriction},
         {"staticFriction", m.staticFriction},
         {"bounciness", m.bounciness},
         {"frictionCombine", CombineName(m.frictionCombine)},
         {"bounceCombine", CombineName(m.bounceCombine)}};
}

}  // namespace engine::physics

namespace engine {

namespace {
// The system this component's world id belongs to, or null when that world is gone.
PhysicsSystem* SystemFor(std::uint64_t epoch) {
    PhysicsSystem* sys = PhysicsSystem::Current();
    // A component that entered the world of epoch 1 gets null once the system of epoch 2 is
    // current. Without this its old id could name a stranger's collider in the new world.
    return sys && sys->Epoch() == epoch ? sys : nullptr;
}
}  // namespace

// ---- Collider -----------------------------------------------------------------------------

Collider::~Collider() {
    // Does nothing if OnDisable or OnDestroy already took the collider out, because RemoveCollider
    // returns early once the id is cleared.
    if (PhysicsSystem* sys = SystemFor(epoch_)) sys->RemoveCollider(*this);
}

void Collider::Fields(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger_);
    v.Field("center", center_);
    v.Field("material", material_);
}

void Collider::OnEnable() {
    // Get creates the system when there is none; the leaving paths use SystemFor instead, so a
    // teardown does not bring up a new world.
    EnterWorld(PhysicsSystem::Get());
}

void Collider::OnDisable() {
    if (PhysicsSystem* sys = SystemFor(epoch_)) {
        // Another collider of the object may take the body over, unless the object is going
        // (then asking who carries the body is wasted work for every collider of a teardown).
        const bool handOver = !gameObject().IsDestroying() && AttachedRigidbody() != nullptr;
        // handOver had to be worked out before this call: BodyCollider passes over colliders
        // outside the world, so afterwards this one would no longer be recognised as the carrier.
        LeaveWorld(*sys);
        if (handOver) sys->RefreshBodies(gameObject());
    }
}

void Collider::OnDestroy() {
    if (PhysicsSystem* sys = SystemFor(epoch_)) LeaveWorld(*sys);
}

// Sends the stored fields to the world again, with ShapeChanged covering both shape and center.
// Outside the world there is nothing to update, since AddCollider reads the fields on entry.
void Collider::OnValidate() {
    if (!InWorld()) return;
    ShapeChanged();
    SetIsTrigger(isTrigger_);
    SetMaterial(material_);
}

void Collider::EnterWorld(PhysicsSystem& system) {
    system.AddCollider(*this);
}

void Collider::LeaveWorld(PhysicsSystem& system) {
    system.RemoveCollider(*this);
}

void Collider::SetIsTrigger(bool isTrigger) {
    isTrigger_ = isTrigger;
    // ownsPose_ is set by AdoptCollider for a collider whose world entry was made by its owner.
    // Such a collider stores the flag without changing the world.
    if (ownsPose_) return;
    if (PhysicsSystem* sys = SystemFor(epoch_); sys && InWorld()) sys->World().SetTrigger(id_, isTrigger);
}

void Collider::SetCenter(const glm::vec3& center) {
    center_ = center;
    if (ownsPose_) return;
    if (PhysicsSystem* sys = SystemFor(epoch_); sys && InWorld()) sys->World().SetCenter(id_, center);
}

void Collider::SetMaterial(const PhysicsMaterial& material) {
    material_ = material;
    // There is no ownsPose_ test here, unlike in the other setters, so a material also reaches a
    // collider that places itself.
    if (PhysicsSystem* sys = SystemFor(epoch_); sys && InWorld()) sys->World().SetMaterial(id_, material);
}

void Collider::ShapeChanged() {
    if (ownsPose_) return;
    if (PhysicsSystem* sys = SystemFor(epoch_); sys && InWorld()) {
        sys->World().SetShape(id_, Shape());
        sys->World().SetCenter(id_, center_);
    }
}

// Answers for the one collider that carries the body. A second collider on the same object, or one
// on a child, gets null even though it moves along with the body.
Rigidbody* Collider::AttachedRigidbody() const {
    for (const auto& comp : gameObject().Components()) {
        auto* rb = ComponentAs<Rigidbody>(comp.get());
        if (rb && !rb->IsDestroying() && rb->BodyCollider() == this) return rb;
    }
    return nullptr;
}

// ---- shapes -------------------------------------------------------------------------------

void BoxCollider::SetSize(const glm::vec3& size) {
    size_ = glm::abs(size);
    ShapeChanged();
}

void BoxCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Field("size", size_);
}

physics::ShapeDesc BoxCollider::Shape() const {
    // The box is described by half its size: (2, 4, 6) gives (1, 2, 3). The abs is repeated
    // because Fields exposes size_ directly, past SetSize.
    return physics::ShapeDesc::Box(glm::abs(size_) * 0.5f);
}

void SphereCollider::SetRadius(float radius) {
    radius_ = std::abs(radius);
    ShapeChanged();
}

void SphereCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Field("radius", radius_);
}

physics::ShapeDesc SphereCollider::Shape() const {
    return physics::ShapeDesc::Sphere(std::abs(radius_));
}

void CapsuleCollider::SetRadius(float radius) {
    radius_ = std::abs(radius);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    height_ = std::abs(height);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
    // An axis outside 0 to 2 is ignored and the old one kept, whereas OnValidate replaces a bad
    // stored value with 1.
    if (direction < 0 || direction > 2) return;
    direction_ = direction;
    ShapeChanged();
}

void CapsuleCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v.Field("radius", radius_);
    v.Field("height", height_);
    v.Field("direction", direction_);
}

void CapsuleCollider::OnValidate() {
    // Must be corrected before the base call, which hands Shape() to the world.
    if (direction_ < 0 || direction_ > 2) direction_ = 1;
    Collider::OnValidate();
}

physics::ShapeDesc CapsuleCollider::Shape() const {
    return physics::ShapeDesc::Capsule(std::abs(radius_), std::abs(height_), direction_);
}

// ---- Rigidbody ----------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
    if (PhysicsSystem* sys = PhysicsSystem::Current()) sys->RemoveBody(*this);
}

void Rigidbody::Fields(FieldVisitor& v) {
    v.Field("mass", desc_.mass);
    v.Field("drag", desc_.drag);
    v.Field("angularDrag", desc_.angularDrag);
    v.Field("useGravity", desc_.useGravity);
    v.Field("isKinematic", desc_.isKinematic);
    v.Field("constraints", desc_.constraints);
}

void Rigidbody::OnValidate() {
    // Written as a negated comparison so that NaN is caught along with zero and negative masses.
    if (!(desc_.mass > 0.0f)) desc_.mass = 1.0f;
    desc_.drag = std::max(desc_.drag, 0.0f);
    desc_.angularDrag = std::max(desc_.angularDrag, 0.0f);
    Apply();
}

void Rigidbody::OnEnable() {
    PhysicsSystem& sys = PhysicsSystem::Get();
    // AddBody comes first because it sets index_; AttachBody and BodyCollider disregard a body
    // whose index_ is negative.
    sys.AddBody(*this);
    sys.RefreshBodies(gameObject());
}

void Rigidbody::OnDisable() {
    if (PhysicsSystem* sys = PhysicsSystem::Current()) {
        // Removal saves the velocities and clears index_, so the refresh that follows sees the
        // colliders without this body and makes them static, or riders of something further up.
        sys->RemoveBody(*this);
        if (!gameObject().IsDestroying()) sys->RefreshBodies(gameObject());
    }
}

// Picks the first collider in component order that is in the world, not being destroyed and not a
// walker. FirstBodyCandidate in the system applies the same test when it attaches the body, and
// the two must agree, or the setters below would address a rider instead of the carrier.
Collider* Rigidbody::BodyCollider() const {
    if (index_ < 0) return nullptr;
    PhysicsSystem* sys = PhysicsSystem::Current();
    if (!sys) return nullptr;
    for (const auto& comp : gameObject().Components()) {
        auto* c = ComponentAs<Collider>(comp.get());
        if (c && c->InWorld() && !c->IsDestroying() && !ComponentAs<WalkerController>(c))
            return c->epoch_ == sys->Epoch() ? c : nullptr;
    }
    return nullptr;
}

void Rigidbody::Apply() {
    Collider* c = BodyCollider();
    // Without a carrier the settings just stay in desc_, which AttachBody hands over when one
    // turns up. Past this line Current() cannot be null, since BodyCollider checked it.
    if (!c) return;
    physics::World& w = PhysicsSystem::Current()->World();
    w.SetMass(c->Id(), desc_.mass);
    w.SetDrag(c->Id(), desc_.drag);
    w.SetAngularDrag(c->Id(), desc_.angularDrag);
    w.SetUseGravity(c->Id(), desc_.useGravity);
    w.SetKinematic(c->Id(), desc_.isKinematic);
    w.SetConstraints(c->Id(), desc_.constraints);
}

void Rigidbody::SetMass(float mass) {
    // Zero, negative and NaN masses are ignored and the previous mass stays.
    if (!(mass > 0.0f)) return;
    desc_.mass = mass;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetMass(c->Id(), mass);
}

void Rigidbody::SetDrag(float drag) {
    desc_.drag = std::max(drag, 0.0f);
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetDrag(c->Id(), desc_.drag);
}

void Rigidbody::SetAngularDrag(float angularDrag) {
    desc_.angularDrag = std::max(angularDrag, 0.0f);
    if (Collider* c = BodyCollider())
        PhysicsSystem::Current()->World().SetAngularDrag(c->Id(), desc_.angularDrag);
}

void Rigidbody::SetUseGravity(bool useGravity) {
    desc_.useGravity = useGravity;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetUseGravity(c->Id(), useGravity);
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
    desc_.isKinematic = isKinematic;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetKinematic(c->Id(), isKinematic);
}

void Rigidbody::SetConstraints(std::uint32_t constraints) {
    desc_.constraints = constraints;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetConstraints(c->Id(), constraints);
}

// While a collider carries the body the world has the live value; otherwise this is the one last
// set or saved by RemoveBody, which the next carrier starts with.
glm::vec3 Rigidbody::Velocity() const {
    if (Collider* c = BodyCollider()) return PhysicsSystem::Current()->World().Velocity(c->Id());
    return velocity_;
}

void Rigidbody::SetVelocity(const glm::vec3& velocity) {
    velocity_ = velocity;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetVelocity(c->Id(), velocity);
}

glm::vec3 Rigidbody::AngularVelocity() const {
    if (Collider* c = BodyCollider()) return PhysicsSystem::Current()->World().AngularVelocity(c->Id());
    return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& velocity) {
    angularVelocity_ = velocity;
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().SetAngularVelocity(c->Id(), velocity);
}

void Rigidbody::AddForce(const glm::vec3& force, physics::ForceMode mode) {
    // With no carrier the force is dropped, not kept for later as a velocity is.
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().AddForce(c->Id(), force, mode);
}

void Rigidbody::AddTorque(const glm::vec3& torque, physics::ForceMode mode) {
    if (Collider* c = BodyCollider()) PhysicsSystem::Current()->World().AddTorque(c->Id(), torque, mode);
}

void Rigidbody::MovePosition(const glm::vec3& position) {
    // Only noted here: PushPoses applies the target in the next fixed step and ReadBack clears the
    // flag. A second call before that step replaces the first.
    movePosition_ = position;
    hasMove_ = true;
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
    moveRotation_ = glm::normalize(rotation);
    hasTurn_ = true;
}

// ---- CharacterJoint -----------------------------------------------------------------------

CharacterJoint::~CharacterJoint() {
    Drop();
}

void CharacterJoint::Fields(FieldVisitor& v) {
    v.Field("connectedBody", connectedBody_);
    v.Field("anchor", desc_.anchor);
    v.Field("axis", desc_.axis);
    v.Field("swingAxis", desc_.swingAxis);
    v.Field("lowTwistLimit", desc_.lowTwistLimit);
    v.Field("highTwistLimit", desc_.highTwistLimit);
    v.Field("swing1Limit", desc_.swing1Limit);
    v.Field("swing2Limit", desc_.swing2Limit);
    v.Field("enableProjection", desc_.enableProjection);
    v.Field("projectionDistance", desc_.projectionDistance);
    v.Field("enablePreprocessing", desc_.enablePreprocessing);
}

void CharacterJoint::OnEnable() {
    PhysicsSystem& sys = PhysicsSystem::Get();
    // Joining the list comes first, so a build that fails now, for want of a body in the world, is
    // tried again in each FixedStep.
    sys.AddJoint(*this);
    TryBuild(sys);
}

void CharacterJoint::OnDisable() {
    Drop();
}

void CharacterJoint::Drop() {
    if (PhysicsSystem* sys = PhysicsSystem::Current()) sys->RemoveJoint(*this);
    // Cleared here too for the case where no system is left to do it.
    joint_ = physics::kNoJoint;
}

bool CharacterJoint::TryBuild(PhysicsSystem& system) {
    // An id from another epoch is just forgotten, since in this world it could belong to a
    // different joint.
    if (joint_ != physics::kNoJoint && epoch_ == system.Epoch()) system.World().RemoveJoint(joint_);
    joint_ = physics::kNoJoint;
    const Rigidbody* own = GetComponent<Rigidbody>();
    const Collider* body = own ? own->BodyCollider() : nullptr;
    if (!body) return false;
    // Collider ids go into a copy, because they hold only for this build; desc_ keeps the settings
    // alone.
    physics::CharacterJointDesc d = desc_;
    d.body = body->Id();
    d.connectedBody = physics::kNoCollider;
    if (Rigidbody* other = connectedBody_.Get()) {
        const Collider* oc = other->BodyCollider();
        if (!oc) return false;  // wait until the connected body is in the world
        d.connectedBody = oc->Id();
    }
    joint_ = system.World().AddCharacterJoint(d);
    epoch_ = system.Epoch();
    return joint_ != physics::kNoJoint;
}

void CharacterJoint::SetConnectedBody(Rigidbody* body) {
    connectedBody_.Reset(body);
    // A negative index_ means the joint is not registered, and OnEnable will build it with the new
    // body.
    if (index_ >= 0) TryBuild(PhysicsSystem::Get());
}

void CharacterJoint::SetEnableProjection(bool enabled) {
    // Stored for the next TryBuild and also set on a living joint, which therefore needs no
    // rebuild.
    desc_.enableProjection = enabled;
    if (PhysicsSystem* sys = PhysicsSystem::Current(); sys && joint_ && epoch_ == sys->Epoch())
        sys->World().SetJointProjection(joint_, enabled);
}

void CharacterJoint::SetEnablePreprocessing(bool enabled) {
    desc_.enablePreprocessing = enabled;
    if (PhysicsSystem* sys = PhysicsSystem::Current(); sys && joint_ && epoch_ == sys->Epoch())
        sys->World().SetJointPreprocessing(joint_, enabled);
}

// ---- registry -----------------------------------------------------------------------------

void RegisterPhysicsComponents() {
    ComponentRegistry::Register<BoxCollider>("Engine::BoxCollider");
    ComponentRegistry::Register<SphereCollider>("Engine::SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("Engine::CapsuleCollider");
    ComponentRegistry::Register<Rigidbody>("Engine::Rigidbody");
    ComponentRegistry::Register<CharacterJoint>("Engine::CharacterJoint");
    ComponentRegistry::Register<WalkerController>("Engine::WalkerController");
}

}  // namespace engine
