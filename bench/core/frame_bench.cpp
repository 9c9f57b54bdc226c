// A frame of 10,000 objects, each with one every-frame component: cost per component update
// and heap bytes allocated per frame once the scene is running.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

// The replaced global allocator counts every heap allocation of the process.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> g_bytes{0};
std::atomic<std::size_t> g_count{0};
}  // namespace

void* operator new(std::size_t n) {
    g_bytes += n;
    ++g_count;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
class Mover : public engine::Component {
protected:
    void Update() override {
        auto& t = transform();
        t.SetLocalPosition(t.LocalPosition() + glm::vec3(0.0f, 0.0f, engine::Time::DeltaTime()));
    }
};

void BM_FrameOf10kComponents(benchmark::State& state) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine::CreateObject("Mover").AddComponent<Mover>();
    eng.Run(3);  // past Start and the first growth of every list
    std::size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        const std::size_t before = g_bytes;
        eng.Step();
        bytes += g_bytes - before;
        ++frames;
    }
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameOf10kComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace
