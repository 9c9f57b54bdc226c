// Costs of the JSON save store: reads come from memory, every write rewrites the whole file
// (and, with the digest on, the companion file too).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// ---- an 8 KiB save against the floor of a durable replace ------------------------------------
// The floor is what any crash-safe replace of one 8 KiB file costs on this disk: write a
// temporary file, fsync it, rename it over the old one, fsync the directory. The store's save
// without and with its digest companion is measured in the same run, so the two can be read
// as multiples of the floor (bench/compare prints the ratios).

namespace {
constexpr std::size_t kSaveBytes = 8 * 1024;

std::uintmax_t StoreFileBytes(const fs::path& dir) {
    std::uintmax_t largest = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) largest = std::max(largest, e.file_size());
    return largest;
}

// Grows the store until its save file holds at least 8 KiB.
void FillTo8KiB(SaveSystemJson& store, const fs::path& dir) {
    const std::string value(96, 'v');
    for (int i = 0; StoreFileBytes(dir) < kSaveBytes; ++i) {
        for (int k = 0; k < 8; ++k, ++i) store.SetValue("Key_" + std::to_string(i), value, SaveMode::Skip);
        store.SaveData(SaveMode::Force);
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

static void BM_DurableReplaceFloor8KiB(benchmark::State& state) {
    const fs::path dir = UseTempDataDir();
    const std::string payload(kSaveBytes, 'x');
    const std::string target = (dir / "Floor.json").string();
    const std::string temp = target + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !WriteAll(fd, payload.data(), payload.size()) || ::fsync(fd) != 0) {
            state.SkipWithError("cannot write the temporary file");
            break;
        }
        ::close(fd);
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("cannot rename");
            break;
        }
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    state.counters["file_bytes"] = static_cast<double>(kSaveBytes);
    fs::remove_all(dir);
}
BENCHMARK(BM_DurableReplaceFloor8KiB)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_Save8KiB(benchmark::State& state) {
    const fs::path dir = UseTempDataDir();
    const bool useHash = state.range(0) != 0;
    SaveSystemJson store("Bench", false, 1.0f, useHash);
    FillTo8KiB(store, dir);
    for (auto _ : state) store.SaveData(SaveMode::Force);
    state.counters["file_bytes"] = static_cast<double>(StoreFileBytes(dir));
    state.SetLabel(useHash ? "with digest" : "no digest");
    fs::remove_all(dir);
}
BENCHMARK(BM_Save8KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
