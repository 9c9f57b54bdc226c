#pragma once
// Internal state of World, shared with the character mover. Bullet types stay in here.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/object_memory.hpp"
#include "engine/physics/world.hpp"

namespace engine::physics {

inline btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

struct ColliderRec {
    ColliderId id = kNoCollider;
    ColliderDesc desc;
    BodyType type = BodyType::Static;
    RigidbodyDesc body;
    bool isCharacter = false;  // counts as a moving collider for trigger rules
    bool inWorld = false;
    int listedLayer = -1;        // the Impl::inLayer list holding it while in the world
    std::size_t layerIndex = 0;  // its place in that list
    int movingIndex = -1;        // its place in Bullet's list of moving bodies (IndexedDynamicsWorld)
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> rb;

    // In the object memory, beside the component it serves and the body Bullet makes for it.
    static void* operator new(std::size_t size) { return ObjectMemory::Allocate(size); }
    static void operator delete(void* p) noexcept { ObjectMemory::Free(p); }

    /// True when the collider moves (kinematic, dynamic or a character).
    bool Moves() const { return type != BodyType::Static || isCharacter; }
    /// The shape centre in world space given the object's pose.
    btTransform BodyTransform(const Pose& pose) const;
};

struct JointRec {
    JointId id = kNoJoint;
    CharacterJointDesc desc;
    std::unique_ptr<btConeTwistConstraint> constraint;
    bool inWorld = false;
};

// A trigger overlap as seen after a step.
struct PairRec {
    std::uint64_t key = 0;  // (min id << 32) | max id
    ColliderId trigger = kNoCollider;
    ColliderId other = kNoCollider;
};

class LayerFilter;

struct World::Impl {
    Impl();
    ~Impl();

    ColliderRec* Find(ColliderId id) const;
    /// Whether two colliders may touch at all: enabled, layers collide, and the pair is one
    /// that produces contacts or trigger events (a moving side, or a dynamic side for solids).
    bool PairAllowed(const ColliderRec& a, const ColliderRec& b) const;
    bool LayersCollide(int a, int b) const { return (layerRows[a] >> b) & 1u; }

    void BuildShape(ColliderRec& rec);
    /// Takes the collider out of the Bullet world and puts it back with its current settings.
    void Rebuild(ColliderRec& rec);
    void RemoveFromWorld(ColliderRec& rec);
    void AddToWorld(ColliderRec& rec);
    void RefilterPairs();
    void GatherTriggerPairs();
    void ProjectJoints();
    void PurgePairs(ColliderId id);
    glm::vec3 ScaledCenter(const ColliderRec& rec) const;

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<LayerFilter> filter;

    std::vector<std::unique_ptr<ColliderRec>> slots;
    std::vector<std::uint32_t> generations;
    std::vector<std::uint32_t> freeSlots;
    std::size_t liveCount = 0;

    std::vector<std::unique_ptr<JointRec>> joints;  // index = id - 1, ids never reused
    // The joints that exist, in id order (the order the solver and the projection see them).
    // The slots above keep every id ever made, so a session that reloads ragdoll levels grows
    // them; the walks that a body's removal and addition make go over these only.
    std::vector<JointRec*> liveJoints;

    std::array<std::uint32_t, kLayerCount> layerRows{};
    bool layersDirty = false;
    // The colliders in the Bullet world by layer: a query whose mask selects only a few of
    // them (sight rays look for obstacles among many ghosts) tests those few directly
    // instead of walking the broadphase past everything the mask rejects.
    std::array<std::vector<ColliderRec*>, kLayerCount> inLayer;

    std::vector<PairRec> previousPairs;
    std::vector<PairRec> currentPairs;
    std::vector<TriggerEvent> events;
    std::vector<TriggerEvent> dispatching;

    float accumulator = 0.0f;
    int maxStepsPerFrame = World::kDefaultMaxStepsPerFrame;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    DebugDraw debug;
};

/// Fetches our record from a Bullet object (null for temporary query objects).
inline ColliderRec* RecOf(const btCollisionObject* obj) {
    return obj ? static_cast<ColliderRec*>(obj->getUserPointer()) : nullptr;
}

}  // namespace engine::physics
