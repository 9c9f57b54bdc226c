#pragma once
// Where the game keeps its files: the persistent data directory (per user, overridable by
// the command line and by WISPFALL_DATA_DIR) and the assets folder (overridable by the
// command line and by WISPFALL_ASSETS_DIR).
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

class Paths {
public:
    /// The persistent data directory; created on first use.
    static const std::filesystem::path& PersistentDataPath();
    /// Overrides the persistent data directory (command-line flag; tests use a temp folder).
    static void SetPersistentDataPath(const std::filesystem::path& dir);
    /// The assets folder holding scenes, templates, settings and resources.
    static const std::filesystem::path& AssetsPath();
    static void SetAssetsPath(const std::filesystem::path& dir);
    /// A resource file by its path inside the assets' Resources folder, without extension
    /// ("Corvane/BuildNumber" -> assets/Resources/Corvane/BuildNumber.json). Empty when missing.
    static std::optional<std::filesystem::path> Resource(const std::string& resourcePath,
                                                         const std::string& extension = ".json");
    /// A stable identifier of this machine and user (hex, 32 characters).
    static const std::string& DeviceUniqueIdentifier();
    /// The application version, from the build.
    static std::string ApplicationVersion();
};

}  // namespace engine
