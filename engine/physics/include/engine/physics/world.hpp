#pragma once
// The physics world: colliders, rigid bodies, joints, trigger events and queries on top of
// Bullet, addressed by plain ids and poses so that scene components can be thin adapters.
//
// Stepping: the engine advances physics at a fixed 50 Hz of game time (0.02 s per step),
// either by calling Step(kFixedDeltaTime) from its own accumulator or through StepFixed,
// which keeps the accumulator here. Nothing here ever calls game code from inside Bullet:
// trigger overlaps are gathered after each step into a list the engine delivers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/debug_draw.hpp"
#include "engine/physics/types.hpp"

class btDiscreteDynamicsWorld;

namespace engine::physics {

class World {
  public:
    /// Length of one fixed step (s): 50 steps per second of game time.
    static constexpr float kFixedDeltaTime = 0.02f;
    /// Default cap on steps per StepFixed call, so a long frame cannot spiral.
    static constexpr int kDefaultMaxStepsPerFrame = 8;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- stepping ----
    /// Advances the simulation by one step of dt seconds and gathers trigger events.
    void Step(float dt);
    /// Adds frameDelta (s) to the accumulator and runs 0..MaxStepsPerFrame() steps of
    /// kFixedDeltaTime; time beyond the cap is dropped. Returns the number of steps run.
    int StepFixed(float frameDelta);
    /// Caps the steps StepFixed may run per call (at least 1).
    void SetMaxStepsPerFrame(int steps);
    /// The cap on steps per StepFixed call.
    int MaxStepsPerFrame() const;
    /// Game time left in the accumulator (s), below one step after StepFixed.
    float Accumulator() const;
    /// World gravity (m/s^2); (0, -9.81, 0) by default.
    void SetGravity(const glm::vec3& gravity);
    /// World gravity (m/s^2).
    glm::vec3 Gravity() const;

    // ---- colliders ----
    /// Creates a (static) collider; returns its id, or kNoCollider when the description is invalid.
    ColliderId CreateCollider(const ColliderDesc& desc);
    /// Removes a collider with its rigid body and joints; pending events naming it are skipped.
    void RemoveCollider(ColliderId id);
    /// True while the id names a live collider.
    bool Contains(ColliderId id) const;
    /// Number of live colliders.
    std::size_t ColliderCount() const;

    /// Enables or disables a collider; disabling ends its overlaps and contacts.
    void SetEnabled(ColliderId id, bool enabled);
    /// Whether the collider takes part in the simulation and in queries.
    bool IsEnabled(ColliderId id) const;
    /// Switches the trigger flag at run time; switching off ends its trigger overlaps.
    void SetTrigger(ColliderId id, bool isTrigger);
    /// Whether the collider is a trigger.
    bool IsTrigger(ColliderId id) const;
    /// Moves the collider to layer 0..31 (other values are ignored).
    void SetLayer(ColliderId id, int layer);
    /// The collider's layer.
    int Layer(ColliderId id) const;
    /// The id the component layer gave at creation.
    std::uint64_t UserId(ColliderId id) const;
    /// Replaces the unscaled shape size.
    void SetShape(ColliderId id, const ShapeDesc& shape);
    /// Sets the object's lossy scale, which multiplies the shape size and centre.
    void SetScale(ColliderId id, const glm::vec3& scale);
    /// Sets the shape's centre offset in object space (unscaled, m).
    void SetCenter(ColliderId id, const glm::vec3& center);
    /// Sets the surface material.
    void SetMaterial(ColliderId id, const PhysicsMaterial& material);
    /// The surface material.
    PhysicsMaterial Material(ColliderId id) const;

    /// Places the object: static colliders and dynamic bodies are teleported; kinematic
    /// bodies move there during the next step, pushing what is in the way.
    void SetPose(ColliderId id, const Pose& pose);
    /// SetPose for a collider placed just before a Step: its broadphase bounds are left to
    /// that step, which refreshes every collider's bounds before it looks for pairs, instead
    /// of being computed twice. Queries made before the step still see the old bounds.
    void SetPoseForStep(ColliderId id, const Pose& pose);
    /// A hint for a walk that places many colliders: starts fetching what placing `id` will
    /// read, in two stages a few colliders apart (stage 0 its record, stage 1, once the record
    /// is in, its Bullet body). Changes nothing; an unknown id is ignored.
    void PrefetchForPose(ColliderId id, int stage) const;
    /// The object's pose (the centre offset taken out), as of the last step or SetPose.
    Pose GetPose(ColliderId id) const;

    // ---- layers ----
    /// Sets whether layers a and b (0..31) collide; applies to contacts, triggers and the
    /// character mover. Queries use their own mask instead.
    void SetLayerCollision(int a, int b, bool collide);
    /// Whether layers a and b collide (true by default).
    bool LayersCollide(int a, int b) const;

    // ---- rigid bodies ----
    /// Attaches a rigid body to the collider (replacing an existing one); false when the id
    /// is unknown or the mass is not positive.
    bool AttachRigidbody(ColliderId id, const RigidbodyDesc& desc);
    /// Makes the collider static again.
    void DetachRigidbody(ColliderId id);
    /// Static, Kinematic or Dynamic.
    BodyType GetBodyType(ColliderId id) const;
    /// Mass (kg) of the attached body, > 0.
    void SetMass(ColliderId id, float mass);
    /// Mass (kg), 0 without a rigid body.
    float Mass(ColliderId id) const;
    /// Linear drag (1/s).
    void SetDrag(ColliderId id, float drag);
    /// Angular drag (1/s).
    void SetAngularDrag(ColliderId id, float angularDrag);
    /// Whether world gravity acts on the body.
    void SetUseGravity(ColliderId id, bool useGravity);
    /// Switches the body between kinematic and dynamic.
    void SetKinematic(ColliderId id, bool kinematic);
    /// Frozen axes (Constraints flags).
    void SetConstraints(ColliderId id, std::uint32_t constraints);
    /// The current rigid-body settings (defaults when there is no body).
    RigidbodyDesc Rigidbody(ColliderId id) const;
    /// Adds a force at the centre of mass in the given mode (N, m/s^2, N*s or m/s).
    void AddForce(ColliderId id, const glm::vec3& force, ForceMode mode = ForceMode::Force);
    /// Adds a torque in the given mode (N*m, rad/s^2, N*m*s or rad/s).
    void AddTorque(ColliderId id, const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    /// Linear velocity (m/s).
    glm::vec3 Velocity(ColliderId id) const;
    /// Sets the linear velocity (m/s).
    void SetVelocity(ColliderId id, const glm::vec3& velocity);
    /// Angular velocity (rad/s).
    glm::vec3 AngularVelocity(ColliderId id) const;
    /// Sets the angular velocity (rad/s).
    void SetAngularVelocity(ColliderId id, const glm::vec3& velocity);

    // ---- joints ----
    /// Adds a cone-twist joint; kNoJoint when the body has no rigid body.
    JointId AddCharacterJoint(const CharacterJointDesc& desc);
    /// Removes a joint.
    void RemoveJoint(JointId id);
    /// Turns projection on or off: after each step a body whose anchor drifted further than
    /// the projection distance from its connected anchor is moved back onto it.
    void SetJointProjection(JointId id, bool enabled);
    /// Turns preprocessing on or off: on, the two linked bodies do not collide.
    void SetJointPreprocessing(JointId id, bool enabled);
    /// The joint's settings as stored.
    std::optional<CharacterJointDesc> Joint(JointId id) const;

    // ---- trigger events ----
    /// Events gathered by the steps since the last Clear/Dispatch, in order.
    const std::vector<TriggerEvent>& TriggerEvents() const;
    /// Calls `fn` for each gathered event whose two colliders still exist (the handler may
    /// remove colliders; later events naming them are skipped), then clears the list.
    void DispatchTriggerEvents(const std::function<void(const TriggerEvent&)>& fn);
    /// Drops the gathered events.
    void ClearTriggerEvents();

    // ---- queries ----
    /// Closest hit along a ray (direction need not be unit length) within maxDistance (m)
    /// on the layers of layerMask; triggers are hit when hitTriggers is true.
    std::optional<Hit> Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                               std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    /// Every hit along the ray, nearest first, written into `out` (cleared first); returns the count.
    std::size_t RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           std::vector<Hit>& out, std::uint32_t layerMask = kAllLayers,
                           bool hitTriggers = true);
    /// Closest hit of a sphere (radius m) swept along the direction; distance is how far the
    /// centre travelled. Colliders the sphere already overlaps at the start are not reported.
    std::optional<Hit> SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction,
                                  float maxDistance, std::uint32_t layerMask = kAllLayers,
                                  bool hitTriggers = true);
    /// Ids of the colliders overlapping the sphere, written into `out` (cleared first, each id
    /// once); returns the count.
    std::size_t OverlapSphere(const glm::vec3& center, float radius, std::vector<ColliderId>& out,
                              std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);

    /// The world-space box around a collider's shape as queries see it now (Bullet's bounds,
    /// margin included); false for an unknown id or one out of the world (min, max untouched).
    bool Bounds(ColliderId id, glm::vec3& min, glm::vec3& max) const;

    /// Recorded query shapes for the debug overlay.
    DebugDraw& Debug();

    /// The Bullet world underneath, for tools and benchmarks; do not add or remove objects.
    btDiscreteDynamicsWorld* Native();

    struct Impl;
    /// Internal state, for the character mover in this library.
    Impl& Internal() { return *m_impl; }

  private:
    /// Removes every joint that holds the collider.
    void RemoveJointsOf(ColliderId id);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine::physics
