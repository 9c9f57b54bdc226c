// A frame of many playing video players (looping, so the end-of-clip event fires too), with the
// heap counted: steady playback must allocate nothing per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/video_player.hpp"

// The counting operator new below pairs with free(); GCC cannot see that.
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

static void BM_FrameOfPlayingVideos(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path assets = fs::temp_directory_path() / ("wf-video-bench-" + std::to_string(::getpid()));
    fs::create_directories(assets / "Video");
    std::ofstream(assets / "Video/Clip.json") << R"({"length": 0.5})";
    engine::Paths::SetAssetsPath(assets);
    engine::Console::SetEcho(false);
    {
        engine::Engine eng;
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
        std::size_t ends = 0;
        for (int i = 0; i < state.range(0); ++i) {
            auto& p = engine::CreateObject("Screen").AddComponent<engine::VideoPlayer>();
            p.SetClip("Clip");
            p.SetIsLooping(true);
            p.AddEndReachedHandler([&ends](engine::VideoPlayer&) { ++ends; });
            p.Play();
        }
        eng.Run(60);  // warm up past the first wraps
        const std::size_t before = g_bytes;
        long long frames = 0;
        for (auto _ : state) {
            eng.Step();
            ++frames;
        }
        state.counters["heap_bytes_per_frame"] =
            static_cast<double>(g_bytes - before) / static_cast<double>(frames ? frames : 1);
        benchmark::DoNotOptimize(ends);
    }
    fs::remove_all(assets);
}
BENCHMARK(BM_FrameOfPlayingVideos)->Arg(1000)->Unit(benchmark::kMicrosecond);
