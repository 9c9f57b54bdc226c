#pragma once
// Reading and writing the configuration asset as JSON. Each record is an object whose
// member names are the field names; members left out keep the record's defaults. The ease
// is stored by its name ("Linear", "OutQuad", ...).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Tamsel/GameConfig.hpp"

namespace Tamsel {

/// Outcome of reading an asset: the configuration, or a message naming the file, the record
/// and the field that is wrong.
struct GameConfigReadResult {
    std::optional<GameConfig> config;
    std::string error;
};

/// Where the asset lives inside an assets folder ("Settings/GameConfig.json").
std::filesystem::path GameConfigAssetPath(const std::filesystem::path& assetsDir);

/// Parses asset text; `fileName` only names the source in error messages.
GameConfigReadResult ParseGameConfig(std::string_view text, std::string_view fileName);

/// Reads and parses the asset file.
GameConfigReadResult ReadGameConfig(const std::filesystem::path& file);

/// The asset text: every field of every record in declared order, two-space indents,
/// ending in a newline.
std::string GameConfigToJsonText(const GameConfig& config);

/// Replaces the file atomically (temp file, fsync, rename): readers see the old or the new
/// asset, never a partial one. False with `error` set when it could not be written.
bool SaveGameConfig(const GameConfig& config, const std::filesystem::path& file, std::string& error);

}  // namespace Tamsel
