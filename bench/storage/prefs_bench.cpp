// Cost of one preferences read and one durable write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"

namespace {
namespace fs = std::filesystem;

// Each benchmark gets a fresh store in its own temp folder.
struct TempStore {
    fs::path dir = fs::temp_directory_path() / ("wf-prefs-bench-" + std::to_string(::getpid()));
    TempStore() {
        engine::Console::SetEcho(false);
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::Paths::SetPersistentDataPath(dir);
        engine::Prefs::Reopen();
    }
    ~TempStore() {
        engine::Prefs::Close();
        fs::remove_all(dir);
    }
};

void BM_PrefsGetInt(benchmark::State& state) {
    TempStore store;
    for (int i = 0; i < 100; ++i) engine::Prefs::SetInt("key" + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(engine::Prefs::GetInt("key42"));
}
BENCHMARK(BM_PrefsGetInt);

void BM_PrefsGetIntMissing(benchmark::State& state) {
    TempStore store;
    for (auto _ : state) benchmark::DoNotOptimize(engine::Prefs::GetInt("absent", 3));
}
BENCHMARK(BM_PrefsGetIntMissing);

// Every write is committed with a full sync, so this measures the device's flush latency.
void BM_PrefsSetInt(benchmark::State& state) {
    TempStore store;
    int value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(engine::Prefs::SetInt("CURRENCYKEY", ++value));
}
BENCHMARK(BM_PrefsSetInt);

}  // namespace
