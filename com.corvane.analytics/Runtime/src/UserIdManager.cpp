#include "Corvane/Analytics/UserIdManager.hpp"

#include <optional>

#include "Corvane/Analytics/SHA256Util.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace Corvane::Analytics {

UserIdManager::UserIdManager()
    : _saveSystem(std::make_unique<Lite::Utils::SaveSystemJson>(kSaveFileName, false, 1.0f, false)) {}

std::string UserIdManager::GetUserId() {
    std::optional<std::string> userId;
    if (_saveSystem->HasKey(_userIdKey)) {
        // A stored value that is not usable text (edited by hand, or null) would give both
        // services an empty or broken identity; the identifier is made again from the device
        // instead, which gives the same text as the first time on the same device.
        try {
            userId = _saveSystem->GetValue<std::optional<std::string>>(_userIdKey, std::nullopt);
        } catch (const std::exception& e) {
            engine::Console::Error(std::string("CORVANE ANALYTICS: The user identifier in save file \"") +
                                   kSaveFileName + "\" is not text (" + e.what() + "); making it again.");
        }
        if (userId && userId->empty()) {
            engine::Console::Error(std::string("CORVANE ANALYTICS: The user identifier in save file \"") +
                                   kSaveFileName + "\" is empty; making it again.");
            userId.reset();
        }
    }
    if (userId) return *userId;  // stored already: rewriting it would cost two syncs per start
    userId = SHA256Util::Hash(engine::Paths::DeviceUniqueIdentifier());
    _saveSystem->SetValue(_userIdKey, *userId, Lite::Utils::SaveMode::Normal);
    return *userId;
}

}  // namespace Corvane::Analytics
