#include "indexed_world.hpp"

#include <cstddef>
#include <cstdint>

#include "world_impl.hpp"

namespace engine::physics {
namespace {
// A body added while static: Bullet never lists it (only addRigidBody lists, and only what is
// not static then), so its removal need not search for it. A level's static colliders (a
// ghost's trigger, the walls) would otherwise each scan the whole list on the way out.
constexpr int kNotListed = -2;

int* PlaceOf(const btCollisionObject* body) {
    ColliderRec* rec = RecOf(body);
    return rec ? &rec->movingIndex : nullptr;
}
}  // namespace

void IndexedDynamicsWorld::addRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::addRigidBody(body);
    Remember(body);
}

void IndexedDynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    Remember(body);
}

void IndexedDynamicsWorld::Remember(btRigidBody* body) {
    const btAlignedObjectArray<btRigidBody*>& list = m_nonStaticRigidBodies;
    const int last = list.size() - 1;
    if (int* place = PlaceOf(body))
        *place = (last >= 0 && list[last] == body) ? last : (body->isStaticObject() ? kNotListed : -1);
}

void IndexedDynamicsWorld::removeRigidBody(btRigidBody* body) {
    btAlignedObjectArray<btRigidBody*>& list = m_nonStaticRigidBodies;
    int at = list.size();
    bool search = true;
    if (int* place = PlaceOf(body)) {
        if (*place >= 0 && *place < list.size() && list[*place] == body) at = *place;
        search = at == list.size() && *place != kNotListed;
        *place = -1;
    }
    if (search) at = list.findLinearSearch(body);
    if (at < list.size()) {
        list.swap(at, list.size() - 1);
        list.pop_back();
        if (at < list.size())
            if (int* moved = PlaceOf(list[at])) *moved = at;
    }
    btCollisionWorld::removeCollisionObject(body);
}

namespace {
// How far ahead the walks below fetch: far enough that a body's lines arrive before its
// turn, near enough that they are still in the cache then.
constexpr int kAhead = 8;

// Asks for every cache line of [p, p + bytes).
void Prefetch(const void* p, std::size_t bytes) {
    constexpr std::uintptr_t kLine = 64;
    const auto from = reinterpret_cast<std::uintptr_t>(p) & ~(kLine - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(p) + bytes;
    for (std::uintptr_t at = from; at < to; at += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

}  // namespace

void IndexedDynamicsWorld::updateAabbs() {
    // As btCollisionWorld::updateAabbs, plus the fetches: the object first, its shape and
    // broadphase proxy once the object is in, the proxy's tree leaf once the proxy is.
    const int n = m_collisionObjects.size();
    if (n == 0) return;
    btCollisionObject* const* objects = &m_collisionObjects[0];
    const bool dbvt = dynamic_cast<btDbvtBroadphase*>(m_broadphasePairCache) != nullptr;
    for (int i = 0; i < n; ++i) {
        if (i + kAhead < n) Prefetch(objects[i + kAhead], sizeof(btCollisionObject));
        if (i + kAhead / 2 < n) {
            const btCollisionObject* o = objects[i + kAhead / 2];
            __builtin_prefetch(o->getCollisionShape());
            if (const btBroadphaseProxy* proxy = o->getBroadphaseHandle())
                Prefetch(proxy, sizeof(btDbvtProxy));
        }
        if (dbvt && i + kAhead / 4 < n)
            if (const auto* proxy =
                    static_cast<const btDbvtProxy*>(objects[i + kAhead / 4]->getBroadphaseHandle()))
                __builtin_prefetch(proxy->leaf);
        btCollisionObject* colObj = objects[i];
        if (m_forceUpdateAllAabbs || colObj->isActive()) updateSingleAabb(colObj);
    }
}

void IndexedDynamicsWorld::saveKinematicState(btScalar timeStep) {
    // As btDiscreteDynamicsWorld::saveKinematicState, plus the fetches of the lines a kinematic
    // body's save reads and writes: the object part and the velocities (where those sit in a
    // body is read off the first body met, since each fetch must not wait for its object).
    const int n = m_collisionObjects.size();
    if (n == 0) return;
    btCollisionObject* const* objects = &m_collisionObjects[0];
    std::ptrdiff_t velocities = -1;
    for (int i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const auto* ahead = reinterpret_cast<const char*>(objects[i + kAhead]);
            Prefetch(ahead, sizeof(btCollisionObject));
            if (velocities >= 0) Prefetch(ahead + velocities, 2 * sizeof(btVector3));
        }
        btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (!body) continue;
        if (velocities < 0)
            velocities = reinterpret_cast<const char*>(&body->getLinearVelocity()) -
                         reinterpret_cast<const char*>(body);
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

}  // namespace engine::physics
