#pragma once
// The framework's own settings, read from the resource "Corvane/FrameworkSettings".
#include <cstdint>

namespace Corvane::Lite::Utils {

struct FrameworkSettings {
    /// Used when the resource is missing or does not give a usable value. Every build that
    /// reads the same save files must use the same key, so this default never changes.
    static constexpr std::int32_t kDefaultSaveDigestKey = 734519286;

    /// The integer whose decimal text keys the save files' digest.
    std::int32_t saveDigestKey = kDefaultSaveDigestKey;

    /// Reads the settings resource. A missing resource gives the defaults; a malformed one logs
    /// an error line naming the file and gives the defaults.
    static FrameworkSettings Load();
};

}  // namespace Corvane::Lite::Utils
