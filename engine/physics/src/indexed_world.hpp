#pragma once
// A Bullet dynamics world whose body removal does not search.
#include <btBulletDynamicsCommon.h>

namespace engine::physics {

/// Bullet finds a leaving body in its list of moving bodies by a search from the front, so
/// tearing down a level of N moving colliders cost O(N^2): a 10,000-ghost level spent most of
/// its unload there. This world remembers each moving body's place in that list (in the
/// body's ColliderRec, checked before use; a body without one is searched for as before) and
/// removes it by the same swap with the last entry Bullet does, so the list keeps exactly the
/// order the plain world gives it, and the simulation stays the same step for step.
class IndexedDynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

    // Bullet's own walks over every body each step, with the bodies a few places ahead
    // fetched while the current one is worked on. A level of thousands of colliders is far
    // larger than the processor's cache, so each body's lines come from memory; Bullet's
    // loops wait for them one body at a time. Same bodies, same order, same calls: the step
    // comes out bit for bit the same.
    void updateAabbs() override;

  protected:
    void saveKinematicState(btScalar timeStep) override;

  private:
    void Remember(btRigidBody* body);
};

}  // namespace engine::physics
