// The world's own versions of Bullet's per-body walks (bounds refresh, kinematic save: the same
// loops with fetches ahead) against Bullet's: the same simulation to the bit.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "indexed_world.hpp"

using engine::physics::IndexedDynamicsWorld;

namespace {

// Dynamic boxes and spheres falling on a floor through a ring of kinematic spheres moved every
// step, some static triggers among them, and a few bodies that fall asleep: every branch of the
// two walks (kinematic or not, asleep or not, bounds forced or only the active ones).
struct Scene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape floorShape{btVector3(30, 1, 30)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphereShape{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> kinematic;

    Scene(bool indexed, bool forceAllBounds) {
        if (indexed)
            world = std::make_unique<IndexedDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        else
            world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        world->setGravity(btVector3(0, -9.81f, 0));
        world->setForceUpdateAllAabbs(forceAllBounds);
        Add(&floorShape, 0.0f, btVector3(0, -1, 0));
        for (int i = 0; i < 120; ++i) {
            const btVector3 at(static_cast<float>(i % 5) * 1.1f - 2.2f,
                               1.0f + static_cast<float>(i / 25) * 1.2f,
                               static_cast<float>((i / 5) % 5) * 1.1f - 2.2f);
            Add(i % 3 == 0 ? static_cast<btCollisionShape*>(&sphereShape) : &boxShape, 1.0f, at);
        }
        for (int i = 0; i < 40; ++i) {
            const float a = static_cast<float>(i) * 0.157f;
            btRigidBody* k = Add(&sphereShape, 0.0f, btVector3(4 * std::cos(a), 0.5f, 4 * std::sin(a)));
            k->setCollisionFlags(k->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            if (i % 4 == 0) k->setActivationState(DISABLE_DEACTIVATION);
            kinematic.push_back(k);
        }
        for (int i = 0; i < 10; ++i) {
            btRigidBody* t = Add(&sphereShape, 0.0f, btVector3(static_cast<float>(i) - 5.0f, 0.5f, 8));
            t->setCollisionFlags(t->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        }
    }
    ~Scene() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    void Step(int step) {
        // The ring turns and sways; every fifth kinematic body stays put for a while.
        for (std::size_t i = 0; i < kinematic.size(); ++i) {
            if (i % 5 == 0 && step > 40) continue;
            const float a = static_cast<float>(i) * 0.157f + static_cast<float>(step) * 0.03f;
            btTransform t(btQuaternion(btVector3(0, 1, 0), a),
                          btVector3(4 * std::cos(a), 0.5f + 0.3f * std::sin(a * 3), 4 * std::sin(a)));
            kinematic[i]->setWorldTransform(t);
        }
        world->stepSimulation(0.02f, 0, 0.02f);
    }
};

TEST(IndexedDynamicsWorld, StepsExactlyAsBulletsOwnWorld) {
    for (bool forceAllBounds : {true, false}) {
        Scene plain(false, forceAllBounds);
        Scene indexed(true, forceAllBounds);
        for (int step = 0; step < 200; ++step) {
            plain.Step(step);
            indexed.Step(step);
            ASSERT_EQ(plain.dispatcher.getNumManifolds(), indexed.dispatcher.getNumManifolds())
                << "step " << step << " forced bounds " << forceAllBounds;
            for (std::size_t i = 0; i < plain.bodies.size(); ++i) {
                const btRigidBody& a = *plain.bodies[i];
                const btRigidBody& b = *indexed.bodies[i];
                const auto where = ::testing::Message()
                                   << "body " << i << " step " << step << " forced bounds " << forceAllBounds;
                ASSERT_EQ(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()) << where;
                ASSERT_EQ(a.getWorldTransform().getRotation(), b.getWorldTransform().getRotation()) << where;
                ASSERT_EQ(a.getLinearVelocity(), b.getLinearVelocity()) << where;
                ASSERT_EQ(a.getAngularVelocity(), b.getAngularVelocity()) << where;
                ASSERT_EQ(a.getActivationState(), b.getActivationState()) << where;
                ASSERT_EQ(a.getBroadphaseHandle()->m_aabbMin, b.getBroadphaseHandle()->m_aabbMin) << where;
                ASSERT_EQ(a.getBroadphaseHandle()->m_aabbMax, b.getBroadphaseHandle()->m_aabbMax) << where;
            }
        }
        // The pile settled: some bodies sleep, so the walks' sleeping branches ran.
        int asleep = 0;
        for (const auto& b : indexed.bodies) asleep += b->getActivationState() == ISLAND_SLEEPING;
        EXPECT_GT(asleep, 0) << "forced bounds " << forceAllBounds;
    }
}

}  // namespace
