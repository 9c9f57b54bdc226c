#include "indexed_world.hpp"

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

}  // namespace engine::physics
