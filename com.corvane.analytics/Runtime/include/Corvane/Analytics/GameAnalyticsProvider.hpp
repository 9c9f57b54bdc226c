#pragma once
// Turns the manager's events into GameAnalytics progression events (Start, Complete, Fail
// with the level as first progression) and design events.
#include <memory>
#include <optional>
#include <string>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Analytics/IAnalyticsProvider.hpp"
#include "Corvane/Analytics/IGameAnalyticsWrapper.hpp"
#include "Corvane/Analytics/ProviderSubscriptions.hpp"

namespace Corvane::Analytics {

class GameAnalyticsProvider final : public IAnalyticsProvider {
  public:
    /// Starts of this provider's log lines.
    static constexpr const char* _nameTag = "CORVANE ANALYTICS | [GameAnalyticsProvider]: ";

    /// Subscribes to the manager's four streams at once.
    GameAnalyticsProvider(AnalyticsManager& analyticsManager,
                          std::shared_ptr<IGameAnalyticsWrapper> gameAnalyticsWrapper, bool loggingEnabled);
    GameAnalyticsProvider(const GameAnalyticsProvider&) = delete;
    GameAnalyticsProvider& operator=(const GameAnalyticsProvider&) = delete;

    /// With consent, starts the wrapper for this user; without, disables this provider for good.
    void Initialize(bool consent, const std::optional<std::string>& customUserId) override;
    /// Subscribes the four handlers (started, finished, custom, custom with value).
    void RegisterEvents();
    /// Ends the four subscriptions.
    void UnregisterEvents();

    /// Sends a Start progression for the level.
    void OnGameStarted(const std::string& levelNumber);
    /// Sends a Complete or Fail progression with the score truncated to an integer.
    void OnGameFinished(const GameFinishedEvent& finished);
    /// Sends a design event without a value.
    void OnCustomEvent(const std::optional<std::string>& eventName);
    /// Sends a design event with the value.
    void OnCustomEvent(const CustomValueEvent& event);

    /// True once initialised without consent.
    bool IsDisabled() const { return _isDisabled; }

    /// A score as the service takes it: truncated toward zero, clamped to the 32-bit range;
    /// nullopt for no score or not a number.
    static std::optional<std::int32_t> TruncateScore(std::optional<float> score);

  private:
    void Log(const std::string& text) const;

    std::shared_ptr<IGameAnalyticsWrapper> _gameAnalyticsWrapper;
    AnalyticsManager* _analyticsManager;
    ProviderSubscriptions _subscriptions;
    bool _isDisabled = false;
    bool _loggingEnabled;
};

}  // namespace Corvane::Analytics
