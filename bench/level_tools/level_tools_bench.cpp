// The solver's costs: the headless level frame its rollouts are made of (a shipped level with
// its UI scene, played by its winning script; frames per second), and the whole search for a
// winning script per level (seconds, rollouts, rollouts per second).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "session.hpp"
#include "solve.hpp"

namespace {

std::string Script(const std::string& level) {
    std::ifstream in(std::filesystem::path(WF_SOURCE_DIR) / "assets/input" / ("level" + level + "-win.json"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void RolloutFrames(benchmark::State& state) {
    const std::string level = std::to_string(state.range(0));
    engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
    const std::string script = Script(level);
    auto session = std::make_unique<wispfall_tools::GameSession>(engine::ScriptedInput::Parse(script, level));
    session->Load(level);
    long long frames = 0;
    for (auto _ : state) {
        session->Step();
        // A run is at most a level's length: start again rather than time the win screen.
        if (++frames % 900 == 0) {
            state.PauseTiming();
            session.reset();
            session =
                std::make_unique<wispfall_tools::GameSession>(engine::ScriptedInput::Parse(script, level));
            session->Load(level);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = frames per second");
}
BENCHMARK(RolloutFrames)->Arg(1)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);

void SolveLevel(benchmark::State& state) {
    engine::Paths::SetAssetsPath(std::filesystem::path(WF_SOURCE_DIR) / "assets");
    wispfall_tools::SolveOptions o;
    o.scene = std::to_string(state.range(0));
    wispfall_tools::SolveResult r;
    std::ostringstream log;
    for (auto _ : state) r = wispfall_tools::Solve(o, log);
    state.counters["rollouts"] = static_cast<double>(r.rollouts);
    state.counters["rollouts_per_s"] = static_cast<double>(r.rollouts) / r.wallSeconds;
    state.counters["solved"] = r.solved && r.verified ? 1 : 0;
}
BENCHMARK(SolveLevel)->DenseRange(1, 12)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
