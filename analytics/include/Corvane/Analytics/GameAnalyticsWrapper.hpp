#pragma once
// The game's bridge to the GameAnalytics client: one "GameAnalytics" scene object carrying the
// client's component, the user identifier set before the client starts, and the progression
// and design events.
#include <cstdint>
#include <optional>
#include <string>

#include "Corvane/Analytics/GameAnalyticsClient.hpp"
#include "Corvane/Analytics/IGameAnalyticsWrapper.hpp"

namespace Corvane::Analytics {

class GameAnalyticsWrapper final : public IGameAnalyticsWrapper {
  public:
    /// Uses the process-wide GameAnalytics client.
    GameAnalyticsWrapper();
    /// Uses the client given (it must outlive this wrapper).
    explicit GameAnalyticsWrapper(Services::GameAnalyticsClient& client);

    /// Finds or creates the "GameAnalytics" object, sets the user identifier, then initialises.
    void Instantiate(const std::optional<std::string>& customUserId) override;
    /// Sends a progression event with the level as first progression, and the score if any.
    void SendProgressEvent(GAProgression status, const std::string& progress,
                           std::optional<std::int32_t> score) override;
    /// Sends a design event, with the value if any.
    void SendDesignEvent(const std::optional<std::string>& eventName,
                         std::optional<float> eventValue) override;

  private:
    Services::GameAnalyticsClient* _client;
};

}  // namespace Corvane::Analytics
