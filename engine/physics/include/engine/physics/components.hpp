#pragma once
// Scene components over the physics world: colliders, rigid bodies and character joints.
// They are thin adapters: each collider owns one collider in the PhysicsSystem's world while
// it is enabled and its object active, and the system keeps the two in step every fixed step
// (transforms pushed in, dynamic poses read back, trigger events delivered).
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "engine/object.hpp"
#include "engine/physics/types.hpp"
#include "engine/serialize.hpp"

namespace engine {

class PhysicsSystem;
class Rigidbody;

/// A physics material as designers write it: {"dynamicFriction", "staticFriction",
/// "bounciness", "frictionCombine", "bounceCombine"}; missing members keep their defaults.
using PhysicsMaterial = physics::PhysicsMaterial;

/// Base of every collider component, so game code can take any collider (and look at its
/// object's tag) without knowing the shape.
class Collider : public Component {
  public:
    ~Collider() override;

    /// Whether the collider is a trigger (reports overlaps instead of colliding).
    bool IsTrigger() const { return isTrigger_; }
    /// Switches the trigger flag; takes effect at once, also at run time.
    void SetIsTrigger(bool isTrigger);
    /// The shape's centre in the object's local space (m, before scale).
    glm::vec3 Center() const { return center_; }
    /// Sets the shape's centre (m, object space).
    void SetCenter(const glm::vec3& center);
    /// The surface material (friction, bounciness).
    const PhysicsMaterial& Material() const { return material_; }
    /// Sets the surface material.
    void SetMaterial(const PhysicsMaterial& material);
    /// The rigid body this collider moves with: one on its own object, or null.
    Rigidbody* AttachedRigidbody() const;
    /// The collider's id in the physics world; physics::kNoCollider while not in the world.
    physics::ColliderId Id() const { return id_; }
    /// True while the collider takes part in the simulation and in queries.
    bool InWorld() const { return id_ != physics::kNoCollider; }

    void Fields(FieldVisitor& v) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnValidate() override;

    /// The unscaled shape of this collider kind.
    virtual physics::ShapeDesc Shape() const = 0;
    /// Re-sends the shape after a size change.
    void ShapeChanged();

    /// Puts the collider into the world (overridden by colliders that own their world object).
    virtual void EnterWorld(PhysicsSystem& system);
    /// Takes the collider out of the world.
    virtual void LeaveWorld(PhysicsSystem& system);

    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};
    PhysicsMaterial material_;
    physics::ColliderId id_ = physics::kNoCollider;

  private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    friend class WalkerController;
    std::uint64_t epoch_ = 0;   // the world the id belongs to
    std::int32_t index_ = -1;   // slot in the system's list
    Ref<GameObject> bodyRoot_;  // object whose body this collider moves with (same-body pairs are quiet)
    bool ownsPose_ = false;     // the walker places its own collider
    // What was last sent to (or read back from) the world, so unchanged transforms cost no call.
    glm::vec3 lastPosition_{0.0f};
    glm::quat lastRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 lastScale_{1.0f};
    int lastLayer_ = 0;
};

/// A box: `size` is the full edge lengths (m) before scale.
class BoxCollider final : public Collider {
  public:
    WF_COMPONENT("Engine::BoxCollider")
    /// Edge lengths (m, object space).
    glm::vec3 Size() const { return size_; }
    /// Sets the edge lengths (m); negative values are taken as their magnitude.
    void SetSize(const glm::vec3& size);
    void Fields(FieldVisitor& v) override;

  protected:
    physics::ShapeDesc Shape() const override;

  private:
    glm::vec3 size_{1.0f};
};

/// A sphere; its radius grows with the largest axis of the object's scale.
class SphereCollider final : public Collider {
  public:
    WF_COMPONENT("Engine::SphereCollider")
    /// Radius (m, before scale).
    float Radius() const { return radius_; }
    /// Sets the radius (m); negative values are taken as their magnitude.
    void SetRadius(float radius);
    void Fields(FieldVisitor& v) override;

  protected:
    physics::ShapeDesc Shape() const override;

  private:
    float radius_ = 0.5f;
};

/// A capsule along one local axis (`direction` 0 x, 1 y, 2 z); `height` includes the caps.
class CapsuleCollider final : public Collider {
  public:
    WF_COMPONENT("Engine::CapsuleCollider")
    /// Radius (m, before scale).
    float Radius() const { return radius_; }
    /// Sets the radius (m).
    void SetRadius(float radius);
    /// Total height, caps included (m, before scale).
    float Height() const { return height_; }
    /// Sets the total height (m).
    void SetHeight(float height);
    /// Axis of the capsule: 0 x, 1 y, 2 z.
    int Direction() const { return direction_; }
    /// Sets the axis (0..2; other values are ignored).
    void SetDirection(int direction);
    void Fields(FieldVisitor& v) override;

  protected:
    physics::ShapeDesc Shape() const override;
    void OnValidate() override;

  private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// Makes the colliders of its object move under physics (or be moved as kinematic). The body
/// lives on the first collider of the same object; further colliders on it and colliders on
/// child objects ride along (moved with their transforms) and do not report triggers against
/// each other.
class Rigidbody final : public Component {
  public:
    WF_COMPONENT("Engine::Rigidbody")
    ~Rigidbody() override;

    /// Mass (kg); values <= 0 are ignored.
    float Mass() const { return desc_.mass; }
    /// Sets the mass (kg, > 0).
    void SetMass(float mass);
    /// Linear drag (1/s).
    float Drag() const { return desc_.drag; }
    /// Sets the linear drag (1/s, >= 0).
    void SetDrag(float drag);
    /// Angular drag (1/s).
    float AngularDrag() const { return desc_.angularDrag; }
    /// Sets the angular drag (1/s, >= 0).
    void SetAngularDrag(float angularDrag);
    /// Whether world gravity acts on the body.
    bool UseGravity() const { return desc_.useGravity; }
    /// Switches gravity for this body.
    void SetUseGravity(bool useGravity);
    /// Kinematic bodies follow their transform (or MovePosition) and push dynamic ones.
    bool IsKinematic() const { return desc_.isKinematic; }
    /// Switches between kinematic and dynamic.
    void SetIsKinematic(bool isKinematic);
    /// Frozen axes (physics::Constraints bit flags).
    std::uint32_t Constraints() const { return desc_.constraints; }
    /// Sets the frozen axes (physics::Constraints bit flags).
    void SetConstraints(std::uint32_t constraints);
    /// Linear velocity (m/s).
    glm::vec3 Velocity() const;
    /// Sets the linear velocity (m/s).
    void SetVelocity(const glm::vec3& velocity);
    /// Angular velocity (rad/s).
    glm::vec3 AngularVelocity() const;
    /// Sets the angular velocity (rad/s).
    void SetAngularVelocity(const glm::vec3& velocity);
    /// Adds a force for the next step (N, m/s^2, N*s or m/s by mode); ignored on kinematic bodies.
    void AddForce(const glm::vec3& force, physics::ForceMode mode = physics::ForceMode::Force);
    /// Adds a torque for the next step (N*m, rad/s^2, N*m*s or rad/s by mode).
    void AddTorque(const glm::vec3& torque, physics::ForceMode mode = physics::ForceMode::Force);
    /// Moves the body to a world position (m) during the next step (kinematic bodies sweep
    /// there and push what is in the way; dynamic ones are placed there).
    void MovePosition(const glm::vec3& position);
    /// Turns the body to a world rotation during the next step.
    void MoveRotation(const glm::quat& rotation);
    /// The collider carrying the body, or null when the object has no collider in the world.
    Collider* BodyCollider() const;

    void Fields(FieldVisitor& v) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnValidate() override;

  private:
    friend class PhysicsSystem;
    void Apply();
    physics::RigidbodyDesc desc_;
    glm::vec3 velocity_{0.0f};  // kept while the body is not in the world
    glm::vec3 angularVelocity_{0.0f};
    bool hasMove_ = false;
    bool hasTurn_ = false;
    glm::vec3 movePosition_{0.0f};
    glm::quat moveRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t index_ = -1;  // slot in the system's body list
};

/// A cone-twist joint from the rigid body on this object to `connectedBody` (or the world).
/// The joint is made once both bodies are in the world and made again when one comes back.
class CharacterJoint final : public Component {
  public:
    WF_COMPONENT("Engine::CharacterJoint")
    ~CharacterJoint() override;

    /// The body at the other end (null: the world).
    Rigidbody* ConnectedBody() const { return connectedBody_.Get(); }
    /// Sets the body at the other end (null: the world); the joint is rebuilt.
    void SetConnectedBody(Rigidbody* body);
    /// Projection: a body drifting beyond the projection distance is moved back.
    bool EnableProjection() const { return desc_.enableProjection; }
    /// Switches projection.
    void SetEnableProjection(bool enabled);
    /// Preprocessing: on, the two linked bodies do not collide with each other.
    bool EnablePreprocessing() const { return desc_.enablePreprocessing; }
    /// Switches preprocessing.
    void SetEnablePreprocessing(bool enabled);
    /// The joint settings (anchor and axes in object space, limits in degrees).
    const physics::CharacterJointDesc& Settings() const { return desc_; }
    /// The joint's id in the world, physics::kNoJoint while it is not built.
    physics::JointId Id() const { return joint_; }

    void Fields(FieldVisitor& v) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsSystem;
    void Drop();
    bool TryBuild(PhysicsSystem& system);
    Ref<Rigidbody> connectedBody_;
    physics::CharacterJointDesc desc_;
    physics::JointId joint_ = physics::kNoJoint;
    std::uint64_t epoch_ = 0;
    std::int32_t index_ = -1;
};

/// Registers the physics components with the ComponentRegistry ("Engine::BoxCollider",
/// "Engine::SphereCollider", "Engine::CapsuleCollider", "Engine::Rigidbody",
/// "Engine::CharacterJoint", "Engine::WalkerController").
void RegisterPhysicsComponents();

}  // namespace engine

namespace engine::physics {
/// Reads a physics material from designer data (missing members keep their defaults).
void from_json(const nlohmann::json& j, PhysicsMaterial& m);
/// Writes a physics material as designer data.
void to_json(nlohmann::json& j, const PhysicsMaterial& m);
}  // namespace engine::physics
