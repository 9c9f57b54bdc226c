#include "indexed_world.hpp"

#include "world_impl.hpp"

namespace engine::physics {
namespace {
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
    if (int* place = PlaceOf(body)) *place = (last >= 0 && list[last] == body) ? last : -1;
}

void IndexedDynamicsWorld::removeRigidBody(btRigidBody* body) {
    btAlignedObjectArray<btRigidBody*>& list = m_nonStaticRigidBodies;
    int at = list.size();
    if (int* place = PlaceOf(body)) {
        if (*place >= 0 && *place < list.size() && list[*place] == body) at = *place;
        *place = -1;
    }
    if (at == list.size()) at = list.findLinearSearch(body);
    if (at < list.size()) {
        list.swap(at, list.size() - 1);
        list.pop_back();
        if (at < list.size())
            if (int* moved = PlaceOf(list[at])) *moved = at;
    }
    btCollisionWorld::removeCollisionObject(body);
}

}  // namespace engine::physics
