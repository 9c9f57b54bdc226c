// The SIGKILL crash test of the stores. `storage_crash kill <dir> <kills> <seed>` forks a
// writer that saves a counter to the save store (with its digest), the preferences store and
// an outbox, acknowledging each value once all three calls returned; the parent kills it with
// SIGKILL at a random moment, then opens every store as the next start would and fails on a
// lost acknowledged value, a corrupt file, a false tamper report or a temporary file left
// after the open. `storage_crash check <dir>` makes the same checks on a data directory the
// real game was killed in (no values to compare).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"

namespace fs = std::filesystem;
using Corvane::Lite::Utils::SaveSystemJson;

namespace {
constexpr const char* kOutbox = "crash-outbox.jsonl";

int Fail(const std::string& what) {
    std::fprintf(stderr, "storage_crash: FAIL: %s\n", what.c_str());
    return 1;
}

std::size_t CountTemps(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".tmp.") != std::string::npos;
    return n;
}

[[noreturn]] void Writer(const fs::path& dir, long start, int ackFd) {
    engine::Paths::SetPersistentDataPath(dir);
    engine::Console::SetEcho(false);
    SaveSystemJson store("SaveData");
    SaveSystemJson plain("Plain", false, nullptr);
    Corvane::Analytics::Services::AnalyticsOutbox outbox(kOutbox);
    engine::Prefs::Reopen();
    for (long i = start;; ++i) {
        const auto failed = [](const char* what, const std::string& why) {
            std::fprintf(stderr, "storage_crash: writer: %s failed: %s\n", what, why.c_str());
            for (const auto& line : engine::Console::Lines())
                std::fprintf(stderr, "  %s\n", line.text.c_str());
            ::_exit(2);
        };
        bool ok = true;
        store.SetValue("n", static_cast<int>(i), Corvane::Lite::Utils::SaveMode::Normal,
                       [&ok](bool saved) { ok = saved; });
        if (!ok) failed("the save store", store.LastError());
        plain.SetValue("n", static_cast<int>(i), Corvane::Lite::Utils::SaveMode::Normal,
                       [&ok](bool saved) { ok = saved; });
        if (!ok) failed("the plain save store", plain.LastError());
        if (!engine::Prefs::SetInt("n", static_cast<int>(i))) failed("the preferences", "");
        if (!outbox.Append({{"n", i}})) failed("the outbox", outbox.LastError());
        if (::write(ackFd, &i, sizeof i) != sizeof i) ::_exit(3);
    }
}

struct Outcome {
    long saved = -1, plain = -1, prefs = -1, lastLine = -1;
    bool completedSave = false;  // the open finished a save the kill interrupted
};

// Opens every store as the next start does and checks it; `error` says what is wrong.
bool CheckStores(const fs::path& dir, Outcome& out, std::string& error, bool game) {
    engine::Paths::SetPersistentDataPath(dir);
    engine::Console::ClearLines();
    for (const std::string name : {"SaveData", "Plain", "Analytics"}) {
        if (game && !fs::exists(dir / name)) continue;
        std::vector<bool> valid;
        const bool existed = fs::exists(dir / name);
        SaveSystemJson store(name, name == "SaveData", [&valid](bool v) { valid.push_back(v); });
        // A store file that does not exist yet (killed before its creation) is created empty
        // and not checked.
        if (name == "SaveData" && valid != (existed ? std::vector<bool>{true} : std::vector<bool>{})) {
            error = "the save store reads as tampered with after a crash";
            return false;
        }
        if (name == "SaveData") out.saved = store.GetValue<int>("n", -1);
        if (name == "Plain") out.plain = store.GetValue<int>("n", -1);
    }
    engine::Prefs::Reopen();
    out.prefs = engine::Prefs::GetInt("n", -1);
    engine::Prefs::Close();
    for (const auto& line : engine::Console::Lines()) {
        out.completedSave |= line.text.find("Completed the interrupted save") != std::string::npos;
        if (line.level == engine::LogLevel::Error) {
            error = "an error on opening: " + line.text;
            return false;
        }
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".corrupt") != std::string::npos) {
            error = "a store was found damaged: " + name;
            return false;
        }
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".jsonl") != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Only the last line may be torn (its append never returned); the next append cuts it.
        std::size_t start = 0;
        long previous = -1;
        while (true) {
            const std::size_t nl = text.find('\n', start);
            if (nl == std::string::npos) break;
            const auto j = nlohmann::json::parse(text.substr(start, nl - start), nullptr, false);
            if (j.is_discarded()) {
                error = name + ": a whole line that is not JSON: " + text.substr(start, nl - start);
                return false;
            }
            if (!game) {
                const long n = j.value("n", -1L);
                if (n <= previous) {
                    error = name + ": lines out of order or repeated at " + std::to_string(n);
                    return false;
                }
                previous = n;
            }
            start = nl + 1;
        }
        if (!game) out.lastLine = previous;
    }
    if (CountTemps(dir) != 0) {
        error = std::to_string(CountTemps(dir)) + " temporary file(s) left after the stores were opened";
        return false;
    }
    return true;
}

int KillTest(const fs::path& dir, int kills, unsigned seed) {
    fs::create_directories(dir);
    engine::Console::SetEcho(false);
    std::mt19937 rng(seed);
    long acked = -1;  // the last value every store acknowledged
    long next = 0;    // where the next writer starts: past anything any store got
    std::size_t tempsSeen = 0;
    int completed = 0;
    for (int k = 0; k < kills; ++k) {
        int fds[2];
        if (::pipe(fds) != 0) return Fail("pipe");
        engine::Prefs::Close();  // no SQLite connection may cross fork()
        const pid_t child = ::fork();
        if (child < 0) return Fail("fork");
        if (child == 0) {
            ::close(fds[0]);
            Writer(dir, next, fds[1]);
        }
        ::close(fds[1]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(500, 15000)(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        long value = 0;
        while (::read(fds[0], &value, sizeof value) == sizeof value) acked = value;
        ::close(fds[0]);
        if (!WIFSIGNALED(status))
            return Fail("the writer stopped on its own (exit " + std::to_string(WEXITSTATUS(status)) +
                        "): a save reported failure");
        tempsSeen += CountTemps(dir);
        if (std::getenv("WF_CRASH_DEBUG")) {
            for (const auto& e : fs::directory_iterator(dir)) {
                std::ifstream in(e.path(), std::ios::binary);
                std::string t((std::istreambuf_iterator<char>(in)), {});
                std::fprintf(stderr, "%s: %s\n", e.path().filename().c_str(), t.substr(0, 200).c_str());
            }
        }
        Outcome out;
        std::string error;
        if (!CheckStores(dir, out, error, false))
            return Fail("after kill " + std::to_string(k + 1) + ": " + error);
        for (const auto& [label, v] : {std::pair<const char*, long>{"save store", out.saved},
                                       {"plain save store", out.plain},
                                       {"preferences", out.prefs},
                                       {"outbox", out.lastLine}})
            if (v < acked)
                return Fail("after kill " + std::to_string(k + 1) + ": the " + label + " holds " +
                            std::to_string(v) + " but " + std::to_string(acked) + " was acknowledged");
        completed += out.completedSave;
        next = std::max({next, out.saved + 1, out.plain + 1, out.prefs + 1, out.lastLine + 1});
    }
    std::printf(
        "storage_crash: %d kills, last acknowledged value %ld kept by every store, no tamper report; %d "
        "save(s) cut between digest and rename were completed at the next open; %zu temporary file(s) "
        "left by kills were removed at the next open\n",
        kills, acked, completed, tempsSeen);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "kill")
        return KillTest(argv[2], std::atoi(argv[3]),
                        static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    if (argc == 3 && std::string(argv[1]) == "check") {
        engine::Console::SetEcho(false);
        Outcome out;
        std::string error;
        if (!CheckStores(argv[2], out, error, true)) return Fail(error);
        return 0;
    }
    std::fprintf(stderr, "usage: storage_crash kill <dir> <kills> <seed> | storage_crash check <dir>\n");
    return 2;
}
