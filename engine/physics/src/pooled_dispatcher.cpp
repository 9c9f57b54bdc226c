/*
 * Serves Bullet's manifolds and collision algorithms from two growing sets of pools. A request
 * takes the first chunk with a free element, and a release finds its chunk by address. Manifold
 * calls swap the base class's pool pointer for that chunk, run Bullet's own code and put the
 * configuration's pool back, so outside those calls the pointer always names the configuration's
 * pool.
 */
#include "pooled_dispatcher.hpp"

#include <algorithm>

namespace engine::physics {

PooledDispatcher::PooledDispatcher(btCollisionConfiguration* configuration)
    : btCollisionDispatcher(configuration) {
    m_manifolds.elementSize = static_cast<int>(sizeof(btPersistentManifold));
    m_algorithms.elementSize = configuration->getCollisionAlgorithmPool()->getElementSize();
    m_configurationManifoldPool = m_persistentManifoldPoolAllocator;
}

PooledDispatcher::~PooledDispatcher() {
    // The chunks are destroyed before the base class is, so the base must be left with the
    // configuration's pool.
    m_persistentManifoldPoolAllocator = m_configurationManifoldPool;
}

btPoolAllocator& PooledDispatcher::WithRoom(Pools& pools) {
    for (auto& chunk : pools.chunks)
        if (chunk->getFreeCount() > 0) return *chunk;
    // Sizes run 32, 64, 128 and so on to 1024, then stay there. Older chunks are tried first, so a
    // new one is made just when all are full.
    const int size = pools.chunks.empty()
                         ? kFirstChunk
                         : std::min(pools.chunks.back()->getMaxCount() * 2, static_cast<int>(kMaxChunk));
    pools.chunks.push_back(std::make_unique<btPoolAllocator>(pools.elementSize, size));
    return *pools.chunks.back();
}

btPoolAllocator* PooledDispatcher::Owner(Pools& pools, void* ptr) {
    for (auto& chunk : pools.chunks)
        if (chunk->validPtr(ptr)) return chunk.get();
    return nullptr;
}

int PooledDispatcher::Capacity(const Pools& pools) {
    int total = 0;
    for (const auto& chunk : pools.chunks) total += chunk->getMaxCount();
    return total;
}

int PooledDispatcher::InUse(const Pools& pools) {
    int total = 0;
    for (const auto& chunk : pools.chunks) total += chunk->getUsedCount();
    return total;
}

btPersistentManifold* PooledDispatcher::getNewManifold(const btCollisionObject* b0,
                                                       const btCollisionObject* b1) {
    // WithRoom returns a chunk with a free element, so Bullet's allocation from it finds room.
    m_persistentManifoldPoolAllocator = &WithRoom(m_manifolds);
    btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(b0, b1);
    m_persistentManifoldPoolAllocator = m_configurationManifoldPool;
    return manifold;
}

void PooledDispatcher::releaseManifold(btPersistentManifold* manifold) {
    // A manifold from none of the pools (none is made so) goes back the way Bullet made it.
    if (btPoolAllocator* owner = Owner(m_manifolds, manifold)) m_persistentManifoldPoolAllocator = owner;
    btCollisionDispatcher::releaseManifold(manifold);
    m_persistentManifoldPoolAllocator = m_configurationManifoldPool;
}

void* PooledDispatcher::allocateCollisionAlgorithm(int size) {
    // An algorithm too large for an element comes from the heap. No chunk owns its address, which
    // is how freeCollisionAlgorithm knows to use btAlignedFree.
    if (size > m_algorithms.elementSize) return btAlignedAlloc(static_cast<std::size_t>(size), 16);
    return WithRoom(m_algorithms).allocate(size);
}

void PooledDispatcher::freeCollisionAlgorithm(void* ptr) {
    if (!ptr) return;
    if (btPoolAllocator* owner = Owner(m_algorithms, ptr))
        owner->freeMemory(ptr);
    else
        btAlignedFree(ptr);
}

std::unique_ptr<btDefaultCollisionConfiguration> MakeLeanConfiguration() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1;
    return std::make_unique<btDefaultCollisionConfiguration>(info);
}

}  // namespace engine::physics
