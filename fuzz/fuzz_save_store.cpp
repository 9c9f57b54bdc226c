// The save store: any bytes on disk open as a store (malformed ones empty, with a copy kept
// at the first save), and a value saved under any key reads back the same after reopening.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Corvane/Lite/Utils/SaveErrors.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace fs = std::filesystem;
using Corvane::Lite::Utils::ArgumentError;
using Corvane::Lite::Utils::SaveSystemJson;

namespace {
fs::path Dir() {
    static const fs::path dir = [] {
        static fs::path d;
        d = fs::temp_directory_path() / ("wf-fuzz-save-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(d, ec);
        });
        fs::create_directories(d / "data");
        fs::create_directories(d / "assets");
        engine::Paths::SetPersistentDataPath(d / "data");
        engine::Paths::SetAssetsPath(d / "assets");
        engine::Console::SetEcho(false);
        return d / "data";
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = Dir();
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Console::ClearLines();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // First half: a key; the whole input: the file on disk and the value.
    const std::string key = bytes.substr(0, size / 2);
    std::ofstream(dir / "SaveData", std::ios::binary) << bytes;
    {
        SaveSystemJson store("SaveData");
        try {
            store.SetValue(key, bytes);
        } catch (const ArgumentError&) {
            return 0;  // empty, reserved or not UTF-8: refused as promised
        }
        if (!store.LastError().empty()) std::abort();
    }
    SaveSystemJson reopened("SaveData");
    if (reopened.GetValue<std::string>(key) != bytes) std::abort();
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos) std::abort();
    return 0;
}
