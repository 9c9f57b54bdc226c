// A frame of many playing video players (looping, so the end-of-clip event fires too), with the
// heap counted: steady playback must allocate nothing per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/video_player.hpp"

// Writes a throwaway clip into a temporary assets folder, fills an empty scene with as many
// looping players as the benchmark argument asks for, then times one engine step per iteration and
// divides the heap bytes by the steps taken.
static void BM_FrameOfPlayingVideos(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // folder.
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
        // Created after setup and warm-up, so that loading the scene, adding players and their
        // first wraps stay out of the per-frame figure.
        const wf::bench::HeapMeter heap;
        long long frames = 0;
        for (auto _ : state) {
            eng.Step();
            ++frames;
        }
        state.counters["heap_bytes_per_frame"] = heap.BytesPer(static_cast<double>(frames));
        benchmark::DoNotOptimize(ends);
    }
    // The inner scope has closed, so the engine is gone before its assets folder is deleted.
    fs::remove_all(assets);
}
BENCHMARK(BM_FrameOfPlayingVideos)->Arg(1000)->Unit(benchmark::kMicrosecond);
