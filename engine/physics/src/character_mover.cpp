/*
 * Moves a kinematic capsule through the physics world by sweeping it, without letting the solver
 * push it. Move is the entry point: it integrates gravity, pushes the capsule out of overlaps,
 * then splits the displacement into substeps, each made of an optional lift, a horizontal Slide, a
 * vertical Slide and another push-out. Slide and Depenetrate work on the capsule centre, while
 * m_position holds the object position, so the configured centre offset is added on entry and
 * removed at the end. The collision flags, vertical speed and grounded state persist between calls
 * and decide how the next move treats steps and ground.
 */
#include "engine/physics/character_mover.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/world.hpp"
#include "world_impl.hpp"

namespace engine::physics {
namespace {

// Motion still left after this many surfaces in one Slide is dropped.
constexpr int kSlideIterations = 5;
constexpr int kDepenetrationIterations = 4;
// Beyond 32 radii of horizontal travel in one Move, substeps become longer than the radius.
constexpr int kMaxSubsteps = 32;

// Shared filter for sweeps and contact tests: triggers, disabled colliders, the capsule itself and
// layers set not to collide never stop the mover. A null record, meaning an object without one,
// does not block either.
bool Blocks(const World::Impl& w, const ColliderRec* self, const ColliderRec* other) {
    if (!other || other == self || other->desc.isTrigger || !other->desc.enabled) return false;
    return w.LayersCollide(self->desc.layer, other->desc.layer);
}

struct MoverSweep : btCollisionWorld::ClosestConvexResultCallback {
    MoverSweep(const World::Impl& w, const ColliderRec* self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), m_w(w), m_self(self), m_dir((to - from).normalized()) {}
    // Replaces Bullet's own group and mask test, so the layer matrix decides what a sweep can hit.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(m_w, m_self, RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // The direction test below needs a world-space normal, so a normal given in the hit
        // object's frame is rotated first.
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we are moving away from or along do not stop the move.
        if (n.dot(m_dir) > -1e-3f) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const World::Impl& m_w;
    const ColliderRec* m_self;
    btVector3 m_dir;
};

// Keeps the single deepest blocking contact of a contact test; Depenetrate resolves that one and
// then tests again.
struct MoverContacts : btCollisionWorld::ContactResultCallback {
    MoverContacts(const World::Impl& w, const ColliderRec* self) : m_w(w), m_self(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(m_w, m_self, RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet reports penetration as a negative distance, so a distance of -0.02 is a depth of
        // 0.02.
        const float depth = -cp.getDistance();
        if (depth <= m_depth) return 0;
        const bool selfIsA = RecOf(w0->getCollisionObject()) == m_self;
        const ColliderRec* other = RecOf(selfIsA ? w1->getCollisionObject() : w0->getCollisionObject());
        if (!Blocks(m_w, m_self, other)) return 0;
        // The normal on B points from B towards A.
        m_normal = selfIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        m_depth = depth;
        return 0;
    }
    const World::Impl& m_w;
    const ColliderRec* m_self;
    // The starting value doubles as a threshold: contacts no deeper than this are ignored as mere
    // touching.
    float m_depth = 1e-4f;
    btVector3 m_normal{0, 0, 0};
};

}  // namespace

struct CharacterMover::SweepHit {
    float fraction = 1.0f;
    glm::vec3 normal{0.0f};
};

CharacterMover::CharacterMover(World& world, const CharacterMoverDesc& desc) : m_world(world), m_desc(desc) {
    m_desc.radius = std::max(m_desc.radius, 1e-3f);
    // A capsule cannot be shorter than its two caps: radius 0.5 with height 0.6 is raised to
    // height 1.0.
    m_desc.height = std::max(m_desc.height, 2.0f * m_desc.radius);
    m_desc.skinWidth = std::max(m_desc.skinWidth, 1e-4f);
    m_desc.stepOffset = std::max(m_desc.stepOffset, 0.0f);
    m_desc.slopeLimit = std::clamp(m_desc.slopeLimit, 0.0f, 90.0f);
    ColliderDesc c;
    c.shape = ShapeDesc::Capsule(m_desc.radius, m_desc.height);
    c.center = m_desc.center;
    c.pose.position = m_desc.position;
    c.layer = (m_desc.layer >= 0 && m_desc.layer < kLayerCount) ? m_desc.layer : 0;
    c.userId = m_desc.userId;
    m_collider = world.CreateCollider(c);
    m_position = m_desc.position;
    World::Impl& w = world.Internal();
    // CreateCollider makes a static collider, so the record is switched to a kinematic character
    // and rebuilt to apply that.
    if (ColliderRec* rec = w.Find(m_collider)) {
        rec->isCharacter = true;
        rec->type = BodyType::Kinematic;
        w.Rebuild(*rec);
    }
}

// Uses the world reference, so the world must outlive the mover.
CharacterMover::~CharacterMover() {
    m_world.RemoveCollider(m_collider);
}

// Teleports without sweeping. Clearing the vertical speed and grounded state keeps the next Move
// from carrying on an old fall, or stepping up and snapping to ground as if still standing.
void CharacterMover::SetPosition(const glm::vec3& position) {
    m_position = position;
    m_verticalSpeed = 0.0f;
    m_grounded = false;
    Place(position + m_desc.center);
}

void CharacterMover::SetStepOffset(float stepOffset) {
    m_desc.stepOffset = std::max(stepOffset, 0.0f);
}
void CharacterMover::SetSlopeLimit(float degrees) {
    m_desc.slopeLimit = std::clamp(degrees, 0.0f, 90.0f);
}

void CharacterMover::Place(const glm::vec3& capsuleCentre) {
    m_world.SetPose(m_collider, Pose{capsuleCentre - m_desc.center, glm::quat(1, 0, 0, 0)});
}

bool CharacterMover::Sweep(const glm::vec3& from, const glm::vec3& to, SweepHit& hit) const {
    World::Impl& w = m_world.Internal();
    const ColliderRec* self = w.Find(m_collider);
    // Rejecting near-zero casts also protects MoverSweep, whose constructor normalizes the cast
    // direction.
    if (!self || glm::length(to - from) < 1e-6f) return false;
    const btVector3 a = ToBt(from), b = ToBt(to);
    MoverSweep cb(w, self, a, b);
    const auto* shape = static_cast<const btConvexShape*>(self->shape.get());
    w.world->convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), a),
                             btTransform(btQuaternion::getIdentity(), b), cb, 0.0f);
    if (!cb.hasHit()) return false;
    // The fraction covers the whole cast as given, including any margins the caller added. On a
    // miss, hit is left untouched.
    hit.fraction = cb.m_closestHitFraction;
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    return true;
}

// Moves the capsule up to each surface in turn and redirects what is left of the motion along it.
// The vertical pass may set ground; the horizontal pass never writes it. Hits are added to
// m_flags, which Move resets.
glm::vec3 CharacterMover::Slide(glm::vec3 pos, glm::vec3 move, bool vertical, bool& ground) {
    const float cosSlope = std::cos(glm::radians(m_desc.slopeLimit));
    const float skin = m_desc.skinWidth;
    const float firstLength = glm::length(move);
    if (firstLength < 1e-6f) return pos;
    const glm::vec3 firstDir = move / firstLength;
    glm::vec3 remaining = move;
    for (int it = 0; it < kSlideIterations; ++it) {
        const float len = glm::length(remaining);
        if (len < 1e-6f) break;
        const glm::vec3 dir = remaining / len;
        // The sweep starts a skin width behind the capsule: a cast that begins almost touching
        // a surface can miss it, and that is how a fast walker would end up inside a wall.
        SweepHit hit;
        const float castLength = len + 2.0f * skin;
        if (!Sweep(pos - dir * skin, pos + dir * (len + skin), hit)) {
            pos += remaining;
            break;
        }
        // One skin width undoes the start behind the capsule and the other leaves a gap before the
        // surface. With len 1.0, skin 0.01 and fraction 0.5, the cast is 1.02 long, the surface is
        // 0.50 ahead, and the capsule travels 0.49.
        const float travel = std::max(hit.fraction * castLength - 2.0f * skin, 0.0f);
        pos += dir * travel;
        const glm::vec3 n = hit.normal;
        // Compares the normal's tilt with the slope limit: at 45 degrees the cosine is about
        // 0.707, so a normal with y 0.8 is walkable and one with y 0.6 is not.
        const bool walkable = n.y >= cosSlope - 1e-4f;
        if (walkable) {
            m_flags |= kCollidedBelow;
        } else if (n.y < -0.5f) {
            m_flags |= kCollidedAbove;
        } else {
            m_flags |= kCollidedSides;
        }
        remaining = dir * (len - travel);
        if (vertical) {
            if (walkable && dir.y < 0.0f) {
                ground = true;
                break;  // standing: no sliding down a walkable surface
            }
            // On a surface that is too steep, or a ceiling, the part going into it is removed and
            // the rest slides along it.
            remaining -= n * glm::dot(remaining, n);
        } else {
            glm::vec3 plane = n;
            if (!walkable) {
                // Walls and steep slopes are slid along horizontally, never climbed.
                plane.y = 0.0f;
                plane = glm::length(plane) > 1e-4f ? glm::normalize(plane) : n;
            }
            // On walkable ground the real normal is used, so horizontal motion is bent up the
            // slope.
            remaining -= plane * glm::dot(remaining, plane);
            if (!walkable) remaining.y = std::min(remaining.y, 0.0f);
            if (glm::dot(remaining, firstDir) <= 0.0f) break;  // a corner: stop rather than jitter back
        }
    }
    return pos;
}

glm::vec3 CharacterMover::Depenetrate(glm::vec3 pos) {
    World::Impl& w = m_world.Internal();
    for (int it = 0; it < kDepenetrationIterations; ++it) {
        ColliderRec* self = w.Find(m_collider);
        if (!self || !self->inWorld) break;
        // The contact test reads the body's own transform, so the collider has to be put at the
        // candidate position before each test.
        Place(pos);
        MoverContacts cb(w, self);
        w.world->contactTest(self->rb.get(), cb);
        if (cb.m_depth <= 1e-4f || cb.m_normal.length2() < 1e-8f) break;
        // The extra millimetre leaves the capsule clear of the surface, so the next test does not
        // find the same contact again.
        pos += glm::normalize(ToGlm(cb.m_normal)) * (cb.m_depth + 1e-3f);
    }
    return pos;
}

std::uint32_t CharacterMover::Move(const glm::vec3& displacement, float dt) {
    m_flags = kCollidedNone;
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z) ||
        !std::isfinite(dt))
        return m_flags;
    dt = std::max(dt, 0.0f);
    World::Impl& w = m_world.Internal();
    const ColliderRec* self = w.Find(m_collider);
    if (!self || !self->desc.enabled) return m_flags;

    const bool wasGrounded = m_grounded;
    // Speed is updated before it is used: from rest with gravity -9.81 and dt 0.02 it becomes
    // -0.1962 m/s, which adds about -0.0039 m to this move.
    if (m_desc.useGravity) m_verticalSpeed += w.gravity.y * dt;

    glm::vec3 pos = Depenetrate(m_position + m_desc.center);
    const glm::vec3 horizontal(displacement.x, 0.0f, displacement.z);
    const float vertical = displacement.y + m_verticalSpeed * dt;

    // Sweeps are continuous, so speed alone cannot tunnel; substeps no longer than the radius
    // keep the step-up and ground-snap passes local to where the capsule really is.
    const float hLen = glm::length(horizontal);
    // With radius 0.5, a horizontal move of 1.2 gives ceil(2.4) = 3 substeps of 0.4. A purely
    // vertical move still gets one.
    const int steps = std::clamp(static_cast<int>(std::ceil(hLen / m_desc.radius)), 1, kMaxSubsteps);
    const glm::vec3 hChunk = horizontal / static_cast<float>(steps);
    const float vChunk = vertical / static_cast<float>(steps);
    bool ground = wasGrounded;
    for (int s = 0; s < steps; ++s) {
        const bool onGround = ground;
        float lift = 0.0f;
        // Step-up needs ground underfoot, horizontal motion and no upward motion, so a rising jump
        // is not lifted further. The upward sweep limits the lift to the headroom available.
        if (onGround && m_desc.stepOffset > 0.0f && glm::length(hChunk) > 1e-6f && vChunk <= 0.0f) {
            SweepHit up;
            const glm::vec3 top = pos + glm::vec3(0.0f, m_desc.stepOffset + m_desc.skinWidth, 0.0f);
            lift =
                Sweep(pos, top, up)
                    ? std::max(up.fraction * (m_desc.stepOffset + m_desc.skinWidth) - m_desc.skinWidth, 0.0f)
                    : m_desc.stepOffset;
            pos.y += lift;
        }
        pos = Slide(pos, hChunk, false, ground);
        // Takes the lift back along with the normal fall. The snap then reaches a further step
        // offset down, so walking downhill or off a low step keeps contact with the ground.
        const float down = vChunk - lift;
        const bool snap = onGround && vChunk <= 0.0f;
        const glm::vec3 before = pos;
        bool landed = false;
        pos = Slide(before, glm::vec3(0.0f, down - (snap ? m_desc.stepOffset : 0.0f), 0.0f), true, landed);
        if (snap && !landed) {
            // Nothing to stand on within a step: fall by the plain amount instead.
            pos = Slide(before, glm::vec3(0.0f, down, 0.0f), true, landed);
        }
        ground = landed;
        // Safety net for anything a sweep could not resolve (moving kinematic bodies, casts
        // that started in contact): push out of whatever the capsule overlaps.
        pos = Depenetrate(pos);
    }
    m_grounded = ground;
    // Without this reset, gravity would build up while standing and the first move off a ledge
    // would drop at that stored speed.
    if (m_grounded && m_verticalSpeed < 0.0f) m_verticalSpeed = 0.0f;
    if ((m_flags & kCollidedAbove) && m_verticalSpeed > 0.0f) m_verticalSpeed = 0.0f;
    Place(pos);
    m_position = pos - m_desc.center;
    return m_flags;
}

glm::quat CharacterMover::FacingRotation(const glm::quat& current, const glm::vec3& direction,
                                         float maxDegrees) {
    const glm::vec2 flat(direction.x, direction.z);
    if (glm::length(flat) < 1e-6f || !(maxDegrees >= 0.0f)) return current;
    // Yaw is measured from +z towards +x: direction (0, 0, 1) gives 0 and (1, 0, 0) gives 90
    // degrees.
    const float yaw = std::atan2(flat.x, flat.y);
    const glm::quat target = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    // A quaternion and its negative are the same rotation, so the absolute value picks the shorter
    // turn; the cap at 1 keeps rounding from making acos return NaN.
    const float cosHalf = std::min(std::abs(glm::dot(glm::normalize(current), target)), 1.0f);
    const float angle = glm::degrees(2.0f * std::acos(cosHalf));
    if (angle <= maxDegrees || angle < 1e-4f) return target;
    // Turns by the allowed share of the angle: 90 degrees to go with a limit of 30 interpolates
    // one third of the way.
    return glm::slerp(glm::normalize(current), target, maxDegrees / angle);
}

}  // namespace engine::physics
