#pragma once
// A Bullet collision dispatcher whose contact manifolds and collision algorithms come from
// pools that grow with use.
#include <LinearMath/btPoolAllocator.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace engine::physics {

/// Bullet's default configuration makes two pools of 4,096 manifolds and 4,096 algorithms
/// (about 4.4 MB) when a world is created, and writes every element's free-list link at once,
/// so each new world faulted in and cleared every page of them: most of a headless start's
/// page faults, for levels that use a handful (121 at most in the shipped levels). This
/// dispatcher starts with no pool and adds one when the ones it has are full, each twice the
/// size of the last (up to kMaxChunk), so memory follows the most pairs a world has had at once
/// and, once that is reached, a step allocates nothing. Elements never move and nothing in
/// Bullet orders by address, so contacts and their order are the same as with the default
/// pools.
///
/// Manifolds still go through Bullet's own getNewManifold and releaseManifold (which also keep
/// the dispatcher's manifold list); the pool they use is pointed at the one to take from or
/// give back to for the length of the call.
class PooledDispatcher : public btCollisionDispatcher {
  public:
    /// Pass a configuration made by MakeLeanConfiguration: its own pools are never used.
    explicit PooledDispatcher(btCollisionConfiguration* configuration);
    ~PooledDispatcher() override;

    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void* allocateCollisionAlgorithm(int size) override;
    void freeCollisionAlgorithm(void* ptr) override;

    /// Elements the pools hold in all (for tests and tools).
    int ManifoldCapacity() const { return Capacity(m_manifolds); }
    int AlgorithmCapacity() const { return Capacity(m_algorithms); }
    /// Elements in use now.
    int ManifoldsInUse() const { return InUse(m_manifolds); }
    int AlgorithmsInUse() const { return InUse(m_algorithms); }

    /// The first pool's size and the largest any pool grows to.
    static constexpr int kFirstChunk = 32;
    static constexpr int kMaxChunk = 1024;

  private:
    struct Pools {
        int elementSize = 0;
        std::vector<std::unique_ptr<btPoolAllocator>> chunks;
    };
    static btPoolAllocator& WithRoom(Pools& pools);
    static btPoolAllocator* Owner(Pools& pools, void* ptr);
    static int Capacity(const Pools& pools);
    static int InUse(const Pools& pools);

    Pools m_manifolds;
    Pools m_algorithms;
    btPoolAllocator* m_configurationManifoldPool = nullptr;
};

/// A default collision configuration whose own pools hold one element each (the dispatcher
/// above takes their place; Bullet needs a pool of at least one element).
std::unique_ptr<btDefaultCollisionConfiguration> MakeLeanConfiguration();

}  // namespace engine::physics
