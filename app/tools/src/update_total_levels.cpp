/*
 * Brings the level settings of the game configuration asset in line with the scene list in
 * build.json. The scene names are read first, then the current configuration, and the list is
 * applied to an in-memory copy so that old and new settings can be compared. The file is rewritten
 * only when they differ. A failed read or save prints one error line and returns 1.
 */
#include "update_total_levels.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Tamsel/GameConfigJson.hpp"

namespace wispfall_tools {
namespace fs = std::filesystem;
namespace {

// The scene names of build.json ({"scenes": [...]}, build index = position). Other members
// are left to the engine, which reads the same file.
std::optional<std::vector<std::string>> ReadSceneList(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open: " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {  // also numbers beyond a double (1e1100)
        error = file.string() + ": malformed JSON: " + e.what();
        return std::nullopt;
    }
    // The lookup below runs outside the try block. A string key throws on a non-object and inserts
    // a null when missing from this non-const root, so both cases are ruled out first.
    if (!root.is_object() || !root.contains("scenes")) {
        error = file.string() + ": expected an object with a \"scenes\" list";
        return std::nullopt;
    }
    const auto& scenes = root["scenes"];
    if (!scenes.is_array()) {
        error = file.string() + ": \"scenes\" must be a list of scene names, got " + scenes.type_name();
        return std::nullopt;
    }
    std::vector<std::string> names;
    // One bad entry rejects the whole list, because skipping it would shift the index of each
    // later scene. For ["Menu", 7] the error names scenes[1] and the type number. An empty list
    // passes and gives an empty vector.
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (!scenes[i].is_string()) {
            error = file.string() + ": scenes[" + std::to_string(i) + "] must be a scene name string, got " +
                    scenes[i].type_name();
            return std::nullopt;
        }
        names.push_back(scenes[i].get<std::string>());
    }
    return names;
}

}  // namespace

int UpdateTotalLevels(const fs::path& assetsDir, std::ostream& out, std::ostream& err) {
    const fs::path buildFile = assetsDir / "build.json";
    const fs::path configFile = Tamsel::GameConfigAssetPath(assetsDir);

    std::string error;
    const auto scenes = ReadSceneList(buildFile, error);
    if (!scenes) {
        err << "error: " << error << "\n";
        return 1;
    }
    auto read = Tamsel::ReadGameConfig(configFile);
    if (!read.config) {
        err << "error: " << read.error << "\n";
        return 1;
    }

    Tamsel::GameConfig config = *read.config;
    // A copy, taken before the update; `after` below is a reference into `config`, so it shows the
    // updated values.
    const Tamsel::GameSettings before = config.gameSettings;
    config.gameSettings.UpdateTotalLevels(*scenes);
    const Tamsel::GameSettings& after = config.gameSettings;

    out << "Read " << scenes->size() << " scene(s) from " << buildFile.string() << "\n";
    if (!after.loadLevelsAutomatically)
        out << "No scene is named by a level number; one scene serves every level\n";
    // Returning here leaves the file on disk untouched, so a repeated run does not rewrite it.
    if (after == before) {
        out << "No change: " << configFile.string() << " already matches the build list\n";
        return 0;
    }
    if (after.totalLevels != before.totalLevels)
        out << "totalLevels: " << before.totalLevels << " -> " << after.totalLevels << "\n";
    if (after.loadLevelsAutomatically != before.loadLevelsAutomatically)
        out << "loadLevelsAutomatically: " << std::boolalpha << before.loadLevelsAutomatically << " -> "
            << after.loadLevelsAutomatically << "\n";
    // The whole configuration is saved, including the settings read from the file that this
    // command does not change.
    if (!Tamsel::SaveGameConfig(config, configFile, error)) {
        err << "error: " << error << "\n";
        return 1;
    }
    out << "Wrote " << configFile.string() << "\n";
    return 0;
}

}  // namespace wispfall_tools
