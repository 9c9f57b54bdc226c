#pragma once
// The build number asset, read from the resource "Corvane/BuildNumber"
// (assets/Resources/Corvane/BuildNumber.json, {"_buildNumber": 123}); the build tooling writes
// the number there and the debug panel shows it.
#include <cstdint>
#include <memory>

namespace Corvane::Lite::Utils {

class BuildNumberContainer {
  public:
    /// The asset, read on first use and cached. Without a resource (or with a malformed one,
    /// reported with an error line naming the file) it is a new in-memory asset with build 0.
    static const BuildNumberContainer& Instance();
    /// Drops the cached asset (the assets changed); the next Instance() reads the resource again.
    static void UnloadInstance();

    /// The build number; 0 in a new asset.
    std::int32_t BuildNumber() const { return _buildNumber; }

  private:
    static std::unique_ptr<BuildNumberContainer> GetOrCreateInstance();

    std::int32_t _buildNumber = 0;
    static inline std::unique_ptr<BuildNumberContainer> _instance;
};

}  // namespace Corvane::Lite::Utils
