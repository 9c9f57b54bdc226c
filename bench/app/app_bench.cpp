// The game as it ships, headless.
// - Level1Frame: a frame of level 1 with its "UI" scene, HUD, camera rig and feedback, after
//   the first press started the level (the player stands at the start; the ghost wanders).
// - HeadlessColdStart: the `wispfall` command from exec to exit, loading level 1 and running
//   one frame headless: what a scripted run pays before its first frame.
// Frame figures include heap allocations per frame counted at malloc (Bullet and C included).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "run.hpp"

extern char** environ;

namespace {
namespace fs = std::filesystem;

fs::path BenchDataDir(const char* what) {
    const fs::path dir =
        fs::temp_directory_path() / ("wispfall-" + std::string(what) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void Level1Frame(benchmark::State& state) {
    const fs::path data = BenchDataDir("level1-bench");
    engine::Console::SetEcho(false);
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    engine::Paths::SetPersistentDataPath(data);
    engine::Prefs::Reopen();
    engine::BuildList::Reload();
    engine::Random::InitState(0);
    wispfall::RegisterComponents();
    {
        // The same wiring as a headless run of the command (app/wispfall/run.cpp).
        engine::Engine eng;
        engine::PhysicsSystem::Install(eng);
        eng.SetInputSource(engine::ScriptedInput::Parse(R"({"events": [{"frame": 5, "tap": [540, 960]}]})",
                                                        "level-1 bench"));
        eng.AddHook(engine::FrameStage::Animate, [] {
            engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        });
        engine::ContainerRuntime container;
        engine::SceneManager::LoadNow("1");
        eng.Run(120);  // the UI scene is in, the level runs, the start-up tweens are over
        wf::bench::HeapTally heap;
        for (auto _ : state) heap.Measure([&] { eng.Step(); });
        state.counters["heap_calls_per_frame"] = heap.AllocationsPerCall();
        state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
        state.counters["scenes"] = engine::SceneManager::SceneCount();
    }
    fs::remove_all(data);
}
// A fixed number of frames (50 s of game time) keeps the run inside one attempt of the level.
BENCHMARK(Level1Frame)
    ->Iterations(3000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

#ifdef WF_WISPFALL_COMMAND
// One headless start of level 1 and one frame. The data directory persists across iterations,
// so all but the first are later launches; with `firstLaunch` it is emptied before each one
// (outside the timing), and every start creates the preferences, the identifier and the
// outboxes anew.
void HeadlessStart(benchmark::State& state, bool firstLaunch) {
    const fs::path data = BenchDataDir(firstLaunch ? "firststart-bench" : "coldstart-bench");
    const std::string command = WF_WISPFALL_COMMAND;
    std::vector<std::string> args = {command,    "--headless", "--quiet",    "--scene",    "1",
                                     "--frames", "1",          "--data-dir", data.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        if (firstLaunch) {
            state.PauseTiming();
            fs::remove_all(data);
            fs::create_directories(data);
            state.ResumeTiming();
        }
        pid_t pid = 0;
        if (::posix_spawn(&pid, command.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the wispfall command");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the wispfall command failed");
            break;
        }
    }
    fs::remove_all(data);
}
void HeadlessColdStart(benchmark::State& state) {
    HeadlessStart(state, false);
}
void HeadlessFirstStart(benchmark::State& state) {
    HeadlessStart(state, true);
}
BENCHMARK(HeadlessColdStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(HeadlessFirstStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#endif
}  // namespace
