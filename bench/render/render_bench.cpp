// Frame cost of the render data: a particle system of 10,000 live particles advanced one frame,
// and a render list built over a scene of renderers, with the heap traffic of each steady-state
// frame counted through a replaced global operator new.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/render/render.hpp"
#include "engine/scene.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A full-screen effect on the camera, as the game's colour effects are: its pass is gathered
// with the list every frame and must not cost heap traffic either.
class BenchEffect final : public engine::ScreenEffect {
  public:
    bool ScreenPassFor(engine::ScreenPass& out) override {
        material_.SetFloat("_Brightness", 1.1f);
        out.shader = engine::ScreenShaders::kBrightnessSaturationContrast;
        out.material = &material_;
        return true;
    }

  private:
    engine::Material material_{"Bench (Screen)", engine::ShaderKind::Unlit};
};
constexpr int kCountedFrames = 600;

struct Counted {
    double bytes = 0, allocs = 0;
};
// Heap traffic over a fixed run apart from the timed loop, so the benchmark library's own
// bookkeeping does not show up in the figure.
template <class Fn>
Counted Count(Fn fn) {
    const wf::bench::HeapMeter heap;
    for (int i = 0; i < kCountedFrames; ++i) fn();
    return {heap.BytesPer(kCountedFrames), heap.AllocationsPer(kCountedFrames)};
}

void BM_ParticleUpdate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Engine eng;
    engine::Console::SetEcho(false);
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    engine::GameObject& o = engine::CreateObject("Tornado");
    o.SetActive(false);
    auto& ps = o.AddComponent<engine::ParticleSystem>();
    ps.maxParticles = count;
    ps.startLifetime = 2.0f;
    ps.rateOverTime = static_cast<float>(count);  // more born than die: the pool stays full
    ps.gravityModifier = 0.2f;
    ps.shape = engine::ParticleShape::Cone;
    o.SetActive(true);
    for (int i = 0; i < 180; ++i) ps.Simulate(kFrame);
    const Counted heap = Count([&] { ps.Simulate(kFrame); });
    for (auto _ : state) {
        ps.Simulate(kFrame);
        benchmark::DoNotOptimize(ps.Particles().data());
    }
    const double live = static_cast<double>(ps.ParticleCount());
    state.counters["live_particles"] = live;
    state.counters["ns_per_particle"] =
        benchmark::Counter(live * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = heap.bytes;
    state.counters["heap_allocs_per_frame"] = heap.allocs;
}
BENCHMARK(BM_ParticleUpdate)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RenderListBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Engine eng;
    engine::Console::SetEcho(false);
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    auto opaque = std::make_shared<engine::Material>("Wall");
    auto glass = std::make_shared<engine::Material>("Glass", engine::ShaderKind::Transparent);
    glass->SetColor("_OutlineColor", engine::Color::black);
    engine::GameObject& cam = engine::CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<engine::Camera>();
    cam.AddComponent<BenchEffect>();
    engine::MaterialPropertyBlock block;
    block.SetColor("_Color", engine::Color::red);
    for (int i = 0; i < count; ++i) {
        engine::GameObject& o = engine::CreateObject(std::to_string(i));
        o.transform().SetPosition({static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10)});
        o.AddComponent<engine::MeshFilter>().mesh = engine::PrimitiveType::Box;
        auto& r = o.AddComponent<engine::MeshRenderer>();
        r.SetSharedMaterial(i % 4 == 0 ? glass : opaque);
        if (i % 3 == 0) r.SetPropertyBlock(block);
    }
    engine::RenderList list;
    list.Build();
    const Counted heap = Count([&] { list.Build(); });
    for (auto _ : state) {
        list.Build();
        benchmark::DoNotOptimize(list.Items().data());
    }
    state.counters["items"] = static_cast<double>(list.Items().size());
    state.counters["screen_passes"] = static_cast<double>(list.ScreenPasses().size());
    state.counters["heap_bytes_per_frame"] = heap.bytes;
    state.counters["heap_allocs_per_frame"] = heap.allocs;
}
BENCHMARK(BM_RenderListBuild)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
