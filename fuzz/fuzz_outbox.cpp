// The outbox line writer: whatever the file held before (a torn tail included) and whatever
// text goes in, the file ends with whole lines, the new line last and readable as JSON, and
// every whole line that was there before is still there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace fs = std::filesystem;

namespace {
fs::path Dir() {
    static const fs::path dir = [] {
        static fs::path d;
        d = fs::temp_directory_path() / ("wf-fuzz-outbox-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(d, ec);
        });
        fs::create_directories(d);
        engine::Paths::SetPersistentDataPath(d);
        engine::Console::SetEcho(false);
        return d;
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = Dir() / "fuzz.jsonl";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string before = bytes.substr(0, size / 2);
    const std::string text = bytes.substr(size / 2);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
    engine::Console::ClearLines();

    Corvane::Analytics::Services::AnalyticsOutbox outbox("fuzz.jsonl");
    if (!outbox.Append({{"call", "fuzz"}, {"text", text}})) std::abort();

    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string after = all.str();
    if (after.empty() || after.back() != '\n') std::abort();
    const std::size_t whole = before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
    if (after.compare(0, whole, before, 0, whole) != 0) std::abort();  // an earlier line was lost
    const std::string last = after.substr(whole, after.size() - whole - 1);
    if (last.find('\n') != std::string::npos) std::abort();  // glued onto a torn tail
    const auto parsed = nlohmann::json::parse(last, nullptr, false);
    if (parsed.is_discarded() || parsed["call"] != "fuzz") std::abort();
    return 0;
}
