// The camera rig per frame: N following, aiming virtual cameras with an extension, a brain
// that blends between them and a state machine evaluated every frame. Reports the cost per
// virtual camera and the heap bytes allocated per frame once running (the target is zero).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace {

struct LockHeight : engine::CameraExtension {
    void PostPipelineStage(engine::VirtualCamera&, Stage stage, engine::CameraState& s, float) override {
        if (stage == Stage::Body) s.rawPosition.y = 10.0f;
    }
};

struct Walker : engine::Component {
  protected:
    void Update() override {
        auto& t = transform();
        t.SetPosition(t.Position() + glm::vec3(engine::Time::DeltaTime(), 0.0f, 0.0f));
    }
};

void BM_CameraRigFrame(benchmark::State& state) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    engine::GameObject& main = engine::CreateObject("Main Camera");
    main.SetTag("MainCamera");
    main.AddComponent<engine::Camera>();
    auto& brain = main.AddComponent<engine::CameraBrain>();
    brain.defaultBlendTime = 0.5f;
    engine::GameObject& target = engine::CreateObject("Target");
    target.AddComponent<Walker>();
    auto& machine = engine::CreateObject("Rig").AddComponent<engine::CameraStateMachine>();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        engine::GameObject& o = engine::CreateObject("Vcam");
        auto& v = o.AddComponent<engine::VirtualCamera>();
        v.SetFollow(&target.transform());
        v.SetLookAt(&target.transform());
        v.damping = 0.3f;
        v.followOffset = {0.0f, 2.0f, -5.0f - static_cast<float>(i)};
        o.AddComponent<LockHeight>();
        if (i < 2)
            machine.states.push_back({i == 0 ? "Boost" : "Normal", engine::Ref<engine::VirtualCamera>(&v),
                                      i == 0 ? std::vector<engine::CameraStateCondition>{{"Boost", true}}
                                             : std::vector<engine::CameraStateCondition>{}});
    }
    eng.Run(3);
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        // Flip the state now and then so blends run inside the measured frames.
        const std::size_t frame = heap.Calls();
        if (frame % 60 == 0) machine.SetBool("Boost", (frame / 60) % 2 == 0);
        heap.Measure([&] { eng.Step(); });
    }
    const auto frames = heap.Calls();
    state.counters["ns_per_vcam"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
}
BENCHMARK(BM_CameraRigFrame)->Arg(8)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
