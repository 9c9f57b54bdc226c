// Costs of the JSON save store: reads come from memory, every write rewrites the whole file
// (and, with the digest on, the companion file too).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

using namespace Corvane::Lite::Utils;
namespace fs = std::filesystem;

namespace {
fs::path UseTempDataDir() {
    const fs::path dir = fs::temp_directory_path() / ("wf-save-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Paths::SetPersistentDataPath(dir);
    engine::Console::SetEcho(false);
    return dir;
}

void Fill(SaveSystemJson& store, int keys) {
    for (int i = 0; i < keys; ++i) store.SetValue("Key_" + std::to_string(i), i * 7, SaveMode::Skip);
}
}  // namespace

static void BM_GetValueInt(benchmark::State& state) {
    const fs::path dir = UseTempDataDir();
    SaveSystemJson store("Bench", false, 1.0f, false);
    Fill(store, static_cast<int>(state.range(0)));
    const std::string key = "Key_" + std::to_string(state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetValue<int>(key, -1));
    fs::remove_all(dir);
}
BENCHMARK(BM_GetValueInt)->Arg(16)->Arg(256);

static void BM_SaveForce(benchmark::State& state) {
    const fs::path dir = UseTempDataDir();
    const bool useHash = state.range(1) != 0;
    SaveSystemJson store("Bench", false, 1.0f, useHash);
    Fill(store, static_cast<int>(state.range(0)));
    for (auto _ : state) store.SaveData(SaveMode::Force);
    state.SetLabel(useHash ? "with digest" : "no digest");
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveForce)->Args({16, 0})->Args({16, 1})->Args({256, 1})->Unit(benchmark::kMicrosecond);
