#pragma once
// The persistent user identifier both analytics services receive: the SHA-256 of the device's
// identifier, computed once and kept in its own save file "Analytics", apart from progress.
#include <memory>
#include <string>
#include <string_view>

#include "Corvane/Lite/Utils/ISaveSystem.hpp"

namespace Corvane::Analytics {

class UserIdManager {
  public:
    static constexpr std::string_view _userIdKey = "userId";
    /// The save file the identifier lives in (inside the persistent data directory).
    static constexpr const char* kSaveFileName = "Analytics";

    /// Opens the "Analytics" save file (no cooldown, no digest).
    UserIdManager();

    /// The stored identifier, or a new one from the device identifier; written back every call.
    std::string GetUserId();

  private:
    std::unique_ptr<Lite::Utils::ISaveSystem> _saveSystem;
};

}  // namespace Corvane::Analytics
