#pragma once
// An icon kept for the build tooling (it swaps the application icon during builds). Nothing
// in the game reads it.
#include <string>

namespace Corvane::Lite::Build {

class TempIconContainer {
  public:
    TempIconContainer() = default;
    /// An asset holding the texture asset named `tempIcon`.
    explicit TempIconContainer(std::string tempIcon) : _tempIcon(std::move(tempIcon)) {}

    /// The icon's texture asset name; empty when none is set.
    const std::string& TempIcon() const { return _tempIcon; }

  private:
    std::string _tempIcon;
};

}  // namespace Corvane::Lite::Build
