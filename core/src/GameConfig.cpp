#include "Tamsel/GameConfig.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace Tamsel {
namespace {

// "Assets/Scenes/12.unity" -> "12": the file name without directory and last extension.
// Both separators count, so a list written on another system reads the same.
std::string_view SceneFileStem(std::string_view name) {
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return name;
}

// The whole text as a decimal 32-bit integer: an optional sign and ASCII digits, nothing
// else (no spaces), in range. Leading zeros are allowed ("007" is 7).
std::optional<std::int32_t> ParseWholeInt32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars takes a minus but not a plus; after a removed plus a digit must follow.
    if (text.empty() || (text.front() != '-' && (text.front() < '0' || text.front() > '9')))
        return std::nullopt;
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

void GameSettings::UpdateTotalLevels(const std::vector<std::string>& sceneNamesInBuildOrder) {
    std::int32_t best = -1;
    for (const std::string& name : sceneNamesInBuildOrder) {
        const auto number = ParseWholeInt32(SceneFileStem(name));
        if (number && *number > best) best = *number;
    }
    if (best != -1) {
        totalLevels = best;
        loadLevelsAutomatically = true;
    } else {
        loadLevelsAutomatically = false;
    }
}

VisualSettings::Hooks& VisualSettings::UpdateHooks() {
    static Hooks hooks;
    return hooks;
}
void VisualSettings::PostProcessUpdate() const {
    if (auto* f = UpdateHooks().postProcess) f(*this);
}
void VisualSettings::GreyscaleUpdate() const {
    if (auto* f = UpdateHooks().greyscale) f(*this);
}
void VisualSettings::ColorShifterUpdate() const {
    if (auto* f = UpdateHooks().colorShifter) f(*this);
}

}  // namespace Tamsel
