/*
 * Holds a fixed list of three screen shader names and a process-wide switch for each that decides
 * whether it counts as supported. Lookups go through IndexOf, so a name outside the list is
 * unsupported and switching it does nothing.
 */
#include "engine/render/screen_effect.hpp"

#include <algorithm>

namespace engine {

namespace {
constexpr std::array<std::string_view, 3> kNames = {ScreenShaders::kBrightnessSaturationContrast,
                                                    ScreenShaders::kLuminosity, ScreenShaders::kDepthPower};
std::array<bool, 3>& Switched() {
    static std::array<bool, 3> off{};  // true: switched off
    return off;
}
int IndexOf(std::string_view name) {
    const auto it = std::find(kNames.begin(), kNames.end(), name);
    return it == kNames.end() ? -1 : static_cast<int>(it - kNames.begin());
}
}  // namespace

const std::array<std::string_view, 3>& ScreenShaders::Names() {
    return kNames;
}
bool ScreenShaders::Exists(std::string_view name) {
    return IndexOf(name) >= 0;
}
bool ScreenShaders::IsSupported(std::string_view name) {
    const int i = IndexOf(name);
    // The sign test must come first, since -1 cast to size_t would index far past the array.
    return i >= 0 && !Switched()[static_cast<std::size_t>(i)];
}
void ScreenShaders::SetSupported(std::string_view name, bool supported) {
    const int i = IndexOf(name);
    if (i >= 0) Switched()[static_cast<std::size_t>(i)] = !supported;
}
void ScreenShaders::Reset() {
    Switched().fill(false);
}

}  // namespace engine
