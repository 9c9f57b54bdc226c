#pragma once
// The walker's body: an upright capsule that moves by a displacement each frame, falls under
// gravity, slides along what it runs into and stays on the ground. It never relies on the
// solver: every move is a swept capsule, so no speed carries it through a wall.
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/types.hpp"

namespace engine::physics {

class World;

struct CharacterMoverDesc {
    float radius = 0.5f;       ///< m
    float height = 2.0f;       ///< m, total, caps included
    glm::vec3 center{0.0f};    ///< capsule centre relative to the object position (m)
    float stepOffset = 0.3f;   ///< m: ledges up to this height are climbed
    float slopeLimit = 45.0f;  ///< degrees: steeper surfaces are walls
    float skinWidth = 0.02f;   ///< m kept between the capsule and what it touches
    bool useGravity = true;
    int layer = 0;
    std::uint64_t userId = 0;
    glm::vec3 position{0.0f};  ///< the object position (m)
};

/// Which sides touched something during the last Move (bit flags).
enum CollisionFlags : std::uint32_t {
    kCollidedNone = 0,
    kCollidedSides = 1u << 0,
    kCollidedAbove = 1u << 1,
    kCollidedBelow = 1u << 2,
};

class CharacterMover {
  public:
    /// Creates the capsule in `world` (a kinematic collider, seen by triggers and queries).
    CharacterMover(World& world, const CharacterMoverDesc& desc);
    /// Removes the capsule from the world.
    ~CharacterMover();
    CharacterMover(const CharacterMover&) = delete;
    CharacterMover& operator=(const CharacterMover&) = delete;

    /// Moves by `displacement` (m) plus gravity over `dt` (s), sliding along obstacles;
    /// returns the CollisionFlags of what was touched.
    std::uint32_t Move(const glm::vec3& displacement, float dt);
    /// True when the last Move ended standing on a walkable surface.
    bool IsGrounded() const { return m_grounded; }
    /// CollisionFlags of the last Move.
    std::uint32_t LastCollisionFlags() const { return m_flags; }
    /// The object position (m).
    glm::vec3 Position() const { return m_position; }
    /// Teleports to an object position (m) and clears the fall speed.
    void SetPosition(const glm::vec3& position);
    /// The vertical speed gravity has built up (m/s, negative when falling).
    float VerticalSpeed() const { return m_verticalSpeed; }
    /// Sets the vertical speed (m/s), e.g. for a jump.
    void SetVerticalSpeed(float speed) { m_verticalSpeed = speed; }
    /// The capsule's collider id in the world.
    ColliderId Collider() const { return m_collider; }
    /// The settings in use.
    const CharacterMoverDesc& Desc() const { return m_desc; }
    /// Sets the step offset (m).
    void SetStepOffset(float stepOffset);
    /// Sets the slope limit (degrees, 0..90).
    void SetSlopeLimit(float degrees);

    /// Rotation about world up that turns `current` towards facing `direction` (its horizontal
    /// part; +z is forward) by at most maxDegrees; `current` when the direction is vertical or zero.
    static glm::quat FacingRotation(const glm::quat& current, const glm::vec3& direction, float maxDegrees);

  private:
    struct SweepHit;
    bool Sweep(const glm::vec3& from, const glm::vec3& to, SweepHit& hit) const;
    glm::vec3 Slide(glm::vec3 pos, glm::vec3 move, bool vertical, bool& ground);
    glm::vec3 Depenetrate(glm::vec3 pos);
    void Place(const glm::vec3& capsuleCentre);

    World& m_world;
    CharacterMoverDesc m_desc;
    ColliderId m_collider = kNoCollider;
    glm::vec3 m_position{0.0f};
    float m_verticalSpeed = 0.0f;
    bool m_grounded = false;
    std::uint32_t m_flags = kCollidedNone;
};

}  // namespace engine::physics
