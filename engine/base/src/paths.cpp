/*
 * Settles where game files live. Both folders start as empty paths, which means undecided: the
 * first getter call fills one in from the environment or a fallback and later calls reuse it,
 * while a setter replaces it at once. Resource lookups go through the assets getter, so they
 * follow an override.
 */
#include "engine/paths.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;
namespace {
struct PathState {
    fs::path data;
    fs::path assets;
};
PathState& State() {
    static PathState state;
    return state;
}

fs::path DefaultDataPath() {
    // An empty variable counts as unset. This one is used as it stands, while XDG_DATA_HOME=/data
    // gives /data/wispfall.
    if (const char* env = std::getenv("WISPFALL_DATA_DIR"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "wispfall";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/wispfall";
    return fs::temp_directory_path() / "wispfall";
}

fs::path DefaultAssetsPath() {
    if (const char* env = std::getenv("WISPFALL_ASSETS_DIR"); env && *env) return env;
    return fs::path(WF_SOURCE_DIR) / "assets";
}

std::uint64_t Fnv1a(const std::string& text, std::uint64_t hash) {
    // Unsigned bytes keep characters above 127 from being sign-extended into the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}
}  // namespace

const fs::path& Paths::PersistentDataPath() {
    auto& s = State();
    if (s.data.empty()) s.data = DefaultDataPath();
    // The error code keeps a failure from throwing, so the path is returned even if the directory
    // could not be made.
    std::error_code ec;
    fs::create_directories(s.data, ec);
    return s.data;
}

void Paths::SetPersistentDataPath(const fs::path& dir) { State().data = dir; }

const fs::path& Paths::AssetsPath() {
    auto& s = State();
    if (s.assets.empty()) s.assets = DefaultAssetsPath();
    return s.assets;
}

void Paths::SetAssetsPath(const fs::path& dir) { State().assets = dir; }

std::optional<fs::path> Paths::Resource(const std::string& resourcePath, const std::string& extension) {
    fs::path file = AssetsPath() / "Resources" / (resourcePath + extension);
    if (!fs::is_regular_file(file)) return std::nullopt;
    return file;
}

const std::string& Paths::DeviceUniqueIdentifier() {
    static const std::string id = [] {
        std::string machine;
        std::ifstream in("/etc/machine-id");
        std::getline(in, machine);
        const char* user = std::getenv("USER");
        const std::string seed = machine + "|" + (user ? user : "") + "|wispfall-device";
        // Room for two hashes of 16 hex digits and the terminator. They differ only in start
        // value; changing either value or the seed text changes the identifiers.
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llx%016llx",
                      static_cast<unsigned long long>(Fnv1a(seed, 0xCBF29CE484222325ull)),
                      static_cast<unsigned long long>(Fnv1a(seed, 0x84222325CBF29CE4ull)));
        return std::string(buf);
    }();
    return id;
}

std::string Paths::ApplicationVersion() { return WF_VERSION; }

}  // namespace engine
