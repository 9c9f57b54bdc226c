// The camera rig per frame: N following, aiming virtual cameras with an extension, a brain
// that blends between them and a state machine evaluated every frame. Reports the cost per
// virtual camera and the heap bytes allocated per frame once running (the target is zero).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_bytes{0};
}  // namespace

void* operator new(std::size_t n) {
    g_bytes += n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    std::size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        // Flip the state now and then so blends run inside the measured frames.
        if (frames % 60 == 0) machine.SetBool("Boost", (frames / 60) % 2 == 0);
        const std::size_t before = g_bytes;
        eng.Step();
        bytes += g_bytes - before;
        ++frames;
    }
    state.counters["ns_per_vcam"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_CameraRigFrame)->Arg(8)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
