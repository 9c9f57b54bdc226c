#pragma once
// Plain value types of the physics world: ids, poses, shapes, materials, hits and events.
// Units: metres, seconds, kilograms, newtons; angles in degrees unless a name says radians.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::physics {

/// Handle of a collider in a World; 0 is "none". Stale handles are detected and ignored.
using ColliderId = std::uint32_t;
/// Handle of a joint in a World; 0 is "none".
using JointId = std::uint32_t;
inline constexpr ColliderId kNoCollider = 0;
inline constexpr JointId kNoJoint = 0;

/// Number of collision layers; layer masks are 32-bit with bit i standing for layer i.
inline constexpr int kLayerCount = 32;
/// A mask that selects every layer.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

/// A position and a rotation in world space.
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class ShapeType : std::uint8_t { Box, Sphere, Capsule };

/// Unscaled shape size: box half extents, sphere radius, capsule radius and total height
/// (caps included, along local `axis`: 0 x, 1 y, 2 z). The collider's scale multiplies these.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 halfExtents{0.5f};
    float radius = 0.5f;
    float height = 2.0f;
    int axis = 1;

    /// A box with the given half extents (m).
    static ShapeDesc Box(glm::vec3 halfExtents) { return {ShapeType::Box, halfExtents, 0.5f, 2.0f, 1}; }
    /// A sphere with the given radius (m).
    static ShapeDesc Sphere(float radius) { return {ShapeType::Sphere, glm::vec3{0.5f}, radius, 2.0f, 1}; }
    /// A capsule along local y with the given radius and total height (m).
    /// A capsule along local axis 0 (x), 1 (y) or 2 (z).
    static ShapeDesc Capsule(float radius, float height, int axis = 1) {
        return {ShapeType::Capsule, glm::vec3{0.5f}, radius, height, axis};
    }
};

/// How two materials' values are combined; when the two sides differ the higher mode wins
/// (Maximum > Multiply > Minimum > Average).
enum class CombineMode : std::uint8_t { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

/// Surface properties. Bullet has one friction coefficient per contact: the dynamic
/// friction is used; the static friction is stored for the component layer only.
struct PhysicsMaterial {
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    CombineMode frictionCombine = CombineMode::Average;
    CombineMode bounceCombine = CombineMode::Average;
};

/// Everything needed to create a collider. A new collider is static until a rigid body is
/// attached to it.
struct ColliderDesc {
    ShapeDesc shape;
    glm::vec3 center{0.0f};  ///< offset of the shape in the object's local (unscaled) space
    glm::vec3 scale{1.0f};   ///< the object's lossy scale; multiplies size and centre
    Pose pose;               ///< the object's pose
    bool isTrigger = false;
    bool enabled = true;
    int layer = 0;             ///< 0..31
    std::uint64_t userId = 0;  ///< what the component layer maps back to its object
    PhysicsMaterial material;
};

enum class BodyType : std::uint8_t { Static, Kinematic, Dynamic };

/// How AddForce/AddTorque interpret their vector (for a body of mass m, over one step dt):
/// Force: dv = F/m*dt; Acceleration: dv = a*dt; Impulse: dv = J/m; VelocityChange: dv = v.
enum class ForceMode : std::uint8_t { Force, Acceleration, Impulse, VelocityChange };

/// Axes frozen on a rigid body (bit flags).
enum Constraints : std::uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 0,
    kFreezePositionY = 1u << 1,
    kFreezePositionZ = 1u << 2,
    kFreezeRotationX = 1u << 3,
    kFreezeRotationY = 1u << 4,
    kFreezeRotationZ = 1u << 5,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
};

/// Rigid-body settings attached to a collider.
struct RigidbodyDesc {
    float mass = 1.0f;          ///< kg, > 0
    float drag = 0.0f;          ///< 1/s: linear velocity falls as v /= (1 + drag*dt) each step
    float angularDrag = 0.05f;  ///< 1/s, same law on angular velocity
    bool useGravity = true;
    bool isKinematic = false;
    std::uint32_t constraints = kFreezeNone;
};

/// A ray or shape cast hit.
struct Hit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;  ///< along the cast direction, from the origin (m)
    ColliderId colliderId = kNoCollider;
    std::uint64_t userId = 0;
};

enum class TriggerPhase : std::uint8_t { Entered, Exited };

/// One trigger overlap starting or ending. `trigger` is a trigger collider; `other` may be a
/// trigger too. The component layer delivers it to both sides.
struct TriggerEvent {
    TriggerPhase phase = TriggerPhase::Entered;
    ColliderId trigger = kNoCollider;
    ColliderId other = kNoCollider;
    std::uint64_t triggerUserId = 0;
    std::uint64_t otherUserId = 0;
};

/// A cone-twist joint between a body and a connected body (or the world).
struct CharacterJointDesc {
    ColliderId body = kNoCollider;           ///< must carry a rigid body
    ColliderId connectedBody = kNoCollider;  ///< none: fixed to the world
    glm::vec3 anchor{0.0f};                  ///< in the body's local (unscaled object) space
    glm::vec3 axis{1.0f, 0.0f, 0.0f};        ///< twist axis, body-local
    glm::vec3 swingAxis{0.0f, 1.0f, 0.0f};   ///< body-local, perpendicular to axis
    float lowTwistLimit = -20.0f;            ///< degrees
    float highTwistLimit = 70.0f;            ///< degrees
    float swing1Limit = 40.0f;               ///< degrees, about swingAxis
    float swing2Limit = 40.0f;               ///< degrees, about axis x swingAxis
    bool enableProjection = false;
    float projectionDistance = 0.1f;  ///< m: anchor drift beyond which projection snaps the body back
    bool enablePreprocessing = true;  ///< true: the two linked bodies do not collide with each other
};

}  // namespace engine::physics
