// The growing manifold and algorithm pools against Bullet's default fixed pools: the same
// simulation to the bit, memory that follows the pairs in use, and reuse once freed.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "pooled_dispatcher.hpp"

using engine::physics::MakeLeanConfiguration;
using engine::physics::PooledDispatcher;

namespace {

// A pile of boxes and spheres dropped on a floor in a raw Bullet world: hundreds of touching
// pairs, made and broken as the pile settles.
struct Pile {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape floorShape{btVector3(40, 1, 40)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphereShape{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;

    explicit Pile(bool pooled) {
        if (pooled) {
            config = MakeLeanConfiguration();
            dispatcher = std::make_unique<PooledDispatcher>(config.get());
        } else {
            config = std::make_unique<btDefaultCollisionConfiguration>();
            dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        }
        world =
            std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, config.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        Add(&floorShape, 0.0f, btVector3(0, -1, 0));
        for (int i = 0; i < 240; ++i) {
            const btVector3 at(static_cast<float>(i % 6) * 0.9f - 2.5f,
                               1.0f + static_cast<float>(i / 36) * 1.1f,
                               static_cast<float>((i / 6) % 6) * 0.9f - 2.5f);
            Add(i % 3 == 0 ? static_cast<btCollisionShape*>(&sphereShape) : &boxShape, 1.0f, at);
        }
    }
    ~Pile() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    void Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        motions.push_back(
            std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), shape, inertia));
        world->addRigidBody(bodies.back().get());
    }

    // Which bodies each manifold joins and how many points it holds, in the dispatcher's order.
    std::vector<std::tuple<int, int, int>> Manifolds() const {
        std::vector<std::tuple<int, int, int>> out;
        const auto index = [&](const btCollisionObject* o) {
            for (std::size_t i = 0; i < bodies.size(); ++i)
                if (bodies[i].get() == o) return static_cast<int>(i);
            return -1;
        };
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            out.emplace_back(index(m->getBody0()), index(m->getBody1()), m->getNumContacts());
        }
        return out;
    }
};

TEST(PooledDispatcher, SimulatesExactlyAsBulletsDefaultPools) {
    Pile plain(false);
    Pile pooled(true);
    for (int step = 0; step < 150; ++step) {
        plain.world->stepSimulation(0.02f, 0, 0.02f);
        pooled.world->stepSimulation(0.02f, 0, 0.02f);
        ASSERT_EQ(plain.Manifolds(), pooled.Manifolds()) << "step " << step;
        for (std::size_t i = 0; i < plain.bodies.size(); ++i) {
            const btTransform& a = plain.bodies[i]->getWorldTransform();
            const btTransform& b = pooled.bodies[i]->getWorldTransform();
            ASSERT_EQ(a.getOrigin(), b.getOrigin()) << "body " << i << " at step " << step;
            ASSERT_EQ(a.getRotation(), b.getRotation()) << "body " << i << " at step " << step;
        }
    }
    auto& pools = static_cast<PooledDispatcher&>(*pooled.dispatcher);
    // The pile needs several pools' worth, and nothing went past them to the heap.
    EXPECT_GT(pools.ManifoldsInUse(), PooledDispatcher::kFirstChunk * 3);
    EXPECT_EQ(pools.ManifoldsInUse(), pooled.dispatcher->getNumManifolds());
    EXPECT_LE(pools.ManifoldsInUse(), pools.ManifoldCapacity());
    EXPECT_LE(pools.AlgorithmsInUse(), pools.AlgorithmCapacity());
}

TEST(PooledDispatcher, StartsEmptyGrowsWithPairsAndReusesWhatWasFreed) {
    Pile pile(true);
    auto& pools = static_cast<PooledDispatcher&>(*pile.dispatcher);
    EXPECT_EQ(pools.ManifoldCapacity(), 0);  // a world that never touches pays for no pool
    EXPECT_EQ(pools.AlgorithmCapacity(), 0);
    for (int step = 0; step < 120; ++step) pile.world->stepSimulation(0.02f, 0, 0.02f);
    const int manifolds = pools.ManifoldCapacity();
    const int algorithms = pools.AlgorithmCapacity();
    EXPECT_GT(manifolds, 0);
    EXPECT_GT(algorithms, 0);

    // Every body leaves: all goes back to the pools, which stay for the next pairs.
    for (auto& b : pile.bodies) pile.world->removeRigidBody(b.get());
    EXPECT_EQ(pools.ManifoldsInUse(), 0);
    EXPECT_EQ(pools.AlgorithmsInUse(), 0);
    for (auto& b : pile.bodies) pile.world->addRigidBody(b.get());
    for (int step = 0; step < 5; ++step) pile.world->stepSimulation(0.02f, 0, 0.02f);
    EXPECT_EQ(pools.ManifoldCapacity(), manifolds);
    EXPECT_EQ(pools.AlgorithmCapacity(), algorithms);
    EXPECT_GT(pools.ManifoldsInUse(), 0);
}

}  // namespace
