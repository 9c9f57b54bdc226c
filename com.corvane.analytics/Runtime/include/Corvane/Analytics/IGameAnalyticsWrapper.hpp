#pragma once
// The calls the GameAnalytics provider makes on the GameAnalytics client library.
#include <cstdint>
#include <optional>
#include <string>

#include "Corvane/Analytics/GAProgression.hpp"

namespace Corvane::Analytics {

class IGameAnalyticsWrapper {
  public:
    virtual ~IGameAnalyticsWrapper() = default;
    /// Sets up the client's scene object, gives it the user identifier, then starts it.
    virtual void Instantiate(const std::optional<std::string>& customUserId) = 0;
    /// Sends a progression event for one level; the score only when there is one.
    virtual void SendProgressEvent(GAProgression status, const std::string& progress,
                                   std::optional<std::int32_t> score) = 0;
    /// Sends a design event; the value only when there is one.
    virtual void SendDesignEvent(const std::optional<std::string>& eventName,
                                 std::optional<float> eventValue) = 0;
};

}  // namespace Corvane::Analytics
