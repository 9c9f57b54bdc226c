// Physics world costs: ray casts through our layer against Bullet's own rayTest on the same
// world, trigger-pair gathering for many moving triggers, and heap allocations per query.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <random>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/physics/world.hpp"

using namespace engine::physics;

namespace {

// Times ray queries, trigger stepping and per-query heap use on a physics World that each
// benchmark builds for itself before its timed loop. The ray and allocation benchmarks share
// BuildField and MakeRays, whose fixed seeds give them the same colliders and the same rays within
// one build, so their figures can be compared. The trigger benchmark builds its own moving scene
// instead. Results are tallied in plain counters during the loop and turned into averages after
// it, once the iteration count is final.
struct Ray {
    glm::vec3 from;
    glm::vec3 to;
};

// A level-sized field of 2,000 static boxes and spheres on eight layers.
void BuildField(World& world) {
    // Reordering or adding draws from this generator changes every collider after that point, and
    // with it the hit rates.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-100.0f, 100.0f), size(0.3f, 2.0f);
    for (int i = 0; i < 2000; ++i) {
        ColliderDesc d;
        d.shape = (i % 2) ? ShapeDesc::Box(glm::vec3(size(rng), size(rng), size(rng)))
                          : ShapeDesc::Sphere(size(rng));
        // Heights shrink to -5..5 while x and z span -100..100, which keeps the colliders near the
        // y = 0 plane that all the rays run in.
        d.pose.position = {pos(rng), pos(rng) * 0.05f, pos(rng)};
        // Shape and layer both follow from i, so an odd layer holds only boxes and an even one
        // only spheres; layer 3 gets i = 3, 11, 19 and so on, 250 boxes.
        d.layer = i % 8;
        world.CreateCollider(d);
    }
}

std::vector<Ray> MakeRays() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-100.0f, 100.0f);
    // The count must stay a power of two, because the loops wrap their index with & 1023: ray 1024
    // becomes ray 0 again.
    std::vector<Ray> rays(1024);
    for (Ray& r : rays) {
        r.from = {pos(rng), 0.0f, pos(rng)};
        r.to = {pos(rng), 0.0f, pos(rng)};
    }
    return rays;
}

void BM_RaycastWorld(benchmark::State& state) {
    World world;
    BuildField(world);
    const auto rays = MakeRays();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        const glm::vec3 d = r.to - r.from;
        // The direction keeps its full length and the distance is passed separately; computing
        // both is part of the timed work.
        auto hit = world.Raycast(r.from, d, glm::length(d), kAllLayers, true);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastWorld);

// The same rays, looking for one layer of the eight (as a ghost's sight looks only for
// obstacles): seven colliders in eight must be passed over by the mask.
void BM_RaycastWorldOneLayerMask(benchmark::State& state) {
    World world;
    BuildField(world);
    const auto rays = MakeRays();
    std::size_t i = 0, hits = 0;
    // Created after the set-up, so building the world and the rays is not counted.
    const wf::bench::HeapMeter heap;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        const glm::vec3 d = r.to - r.from;
        auto hit = world.Raycast(r.from, d, glm::length(d), 1u << 3, false);
        hits += hit.has_value();
        // An empty result is a valid miss, so the layer is checked only on a hit.
        if (hit && world.Layer(hit->colliderId) != 3) {
            state.SkipWithError("the mask let another layer through");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["heap_calls_per_ray"] = heap.AllocationsPer(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastWorldOneLayerMask);

void BM_RaycastBulletDirect(benchmark::State& state) {
    World world;
    BuildField(world);
    const auto rays = MakeRays();
    // The pointer is borrowed from world, which must outlive the loop.
    btDiscreteDynamicsWorld* native = world.Native();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 1023];
        // Converting to Bullet's vectors happens inside the timed loop, so it is part of this
        // figure.
        const btVector3 from(r.from.x, r.from.y, r.from.z), to(r.to.x, r.to.y, r.to.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        native->rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.counters["hitRate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastBulletDirect);

// 1,000 kinematic trigger spheres wandering through each other and 200 static colliders;
// one iteration is one fixed step with trigger-pair gathering and event dispatch.
void BM_TriggerStep1000(benchmark::State& state) {
    World world;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f);
    for (int i = 0; i < 200; ++i) {
        ColliderDesc d;
        d.shape = ShapeDesc::Box(glm::vec3(1.0f));
        d.pose.position = {pos(rng), 0, pos(rng)};
        world.CreateCollider(d);
    }
    std::vector<ColliderId> triggers;
    // Parallel to triggers: the same index gives one sphere's id, position and velocity.
    std::vector<glm::vec3> at, vel;
    std::uniform_real_distribution<float> speed(-5.0f, 5.0f);
    for (int i = 0; i < 1000; ++i) {
        ColliderDesc d;
        d.shape = ShapeDesc::Sphere(0.75f);
        d.isTrigger = true;
        d.pose.position = {pos(rng), 0, pos(rng)};
        const ColliderId id = world.CreateCollider(d);
        RigidbodyDesc k;
        k.isKinematic = true;
        world.AttachRigidbody(id, k);
        triggers.push_back(id);
        at.push_back(d.pose.position);
        vel.push_back({speed(rng), 0, speed(rng)});
    }
    long long events = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < triggers.size(); ++i) {
            // Uses the same time step as the Step call below, so the spheres' speeds hold in
            // simulated time.
            at[i] += vel[i] * World::kFixedDeltaTime;
            // Only the velocity turns here; the sphere stays just past the edge for this step and
            // heads back on the next.
            if (std::abs(at[i].x) > 40.0f) vel[i].x = -vel[i].x;
            if (std::abs(at[i].z) > 40.0f) vel[i].z = -vel[i].z;
            // Poses are set before Step so that it gathers pairs at the new positions; moving the
            // 1,000 spheres is timed too.
            world.SetPose(triggers[i], Pose{at[i], {}});
        }
        world.Step(World::kFixedDeltaTime);
        world.DispatchTriggerEvents([&](const TriggerEvent&) { ++events; });
    }
    state.counters["eventsPerStep"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TriggerStep1000)->Unit(benchmark::kMicrosecond);

// Heap allocations per query once warm: all four query kinds in turn, into reused vectors.
void BM_QueryAllocations(benchmark::State& state) {
    World world;
    BuildField(world);
    const auto rays = MakeRays();
    std::vector<Hit> hits;
    std::vector<ColliderId> ids;
    hits.reserve(256);
    ids.reserve(256);
    auto run = [&](std::size_t i) {
        const Ray& r = rays[i & 1023];
        const glm::vec3 d = r.to - r.from;
        benchmark::DoNotOptimize(world.Raycast(r.from, d, glm::length(d)));
        world.RaycastAll(r.from, d, glm::length(d), hits);
        benchmark::DoNotOptimize(world.SphereCast(r.from, 0.5f, d, glm::length(d)));
        world.OverlapSphere(r.from, 5.0f, ids);
    };
    // Two full passes over the 1,024 rays let the reused vectors reach the capacity they need
    // before counting starts.
    for (std::size_t i = 0; i < 2048; ++i) run(i);  // warm-up
    const wf::bench::HeapMeter heap;
    std::size_t i = 0;
    for (auto _ : state) run(i++);
    // The 4 matches the four queries in run and must change with them: 8 allocations over 2
    // iterations give 8 / (4 * 2) = 1 per query.
    state.counters["allocsPerQuery"] = heap.AllocationsPer(4.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_QueryAllocations);

}  // namespace
