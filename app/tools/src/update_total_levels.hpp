#pragma once
// The update-total-levels command: fills totalLevels and loadLevelsAutomatically of the
// configuration asset from the build's scene list.
#include <filesystem>
#include <ostream>

namespace wispfall_tools {

/// Reads `<assetsDir>/build.json`, applies the scene list to `<assetsDir>/Settings/GameConfig.json`
/// and rewrites it when something changed. Reports to `out`, errors to `err`; returns the exit code.
int UpdateTotalLevels(const std::filesystem::path& assetsDir, std::ostream& out, std::ostream& err);

}  // namespace wispfall_tools
