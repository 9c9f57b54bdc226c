// A frame of the physics components: 1,000 moving kinematic trigger spheres (as scene
// components) among 200 static boxes, stepped through the engine's frame loop, with the
// heap allocations and bytes each steady-state frame costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

// Circles about its start point; counts the trigger callbacks it receives.
struct Orbiter : Component {
    glm::vec3 centre{0.0f};
    float phase = 0.0f;
    long long* events = nullptr;
    void Update() override {
        const float t = static_cast<float>(Time::GameTime()) + phase;
        transform().SetPosition(centre + glm::vec3(std::cos(t) * 3.0f, 0.0f, std::sin(t) * 3.0f));
    }
    void OnTriggerEnter(Component&) override { ++*events; }
    void OnTriggerExit(Component&) override { ++*events; }
};

void BM_MovingTriggerComponentsFrame(benchmark::State& state) {
    Console::SetEcho(false);
    Engine eng;
    RegisterPhysicsComponents();
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
    long long events = 0;
    for (int i = 0; i < 1000; ++i) {
        GameObject& o = CreateObject("Trigger");
        const glm::vec3 c{pos(rng), 0.0f, pos(rng)};
        o.transform().SetPosition(c);
        auto& s = o.AddComponent<SphereCollider>();
        s.SetRadius(0.5f);
        s.SetIsTrigger(true);
        o.AddComponent<Rigidbody>().SetIsKinematic(true);
        auto& orbit = o.AddComponent<Orbiter>();
        orbit.centre = c;
        orbit.phase = static_cast<float>(i);
        orbit.events = &events;
    }
    for (int i = 0; i < 200; ++i) {
        GameObject& o = CreateObject("Static");
        o.transform().SetPosition({pos(rng), 0.0f, pos(rng)});
        o.AddComponent<BoxCollider>().SetSize({2.0f, 2.0f, 2.0f});
    }
    // One fixed step per frame; warm up until every list has reached its size.
    for (int i = 0; i < 600; ++i) eng.Step(0.02f);

    events = 0;
    // Only the frames themselves are counted: the benchmark library's own bookkeeping between
    // iterations (timers, result vectors) is not the frame's.
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { eng.Step(0.02f); });
    const double frames = static_cast<double>(heap.Calls());
    state.counters["allocs_per_frame"] = heap.AllocationsPerCall();
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
    state.counters["allocs_total"] = heap.AllocationsPerCall() * frames;
    state.counters["trigger_callbacks_per_frame"] = static_cast<double>(events) / frames;
}
BENCHMARK(BM_MovingTriggerComponentsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
