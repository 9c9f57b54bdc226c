#pragma once
// Turns the manager's events into Facebook app events ("game_started", "game_completed",
// "game_failed" and custom names) and hands them to the Facebook wrapper.
#include <memory>
#include <optional>
#include <string>

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Corvane/Analytics/IAnalyticsProvider.hpp"
#include "Corvane/Analytics/IFacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/ProviderSubscriptions.hpp"

namespace Corvane::Analytics {

class FacebookAnalyticsProvider final : public IAnalyticsProvider {
  public:
    /// Starts of this provider's log lines.
    static constexpr const char* _nameTag = "CORVANE ANALYTICS | [FacebookAnalyticsProvider]: ";

    /// Subscribes to the manager's four streams at once.
    FacebookAnalyticsProvider(AnalyticsManager& analyticsManager,
                              std::shared_ptr<IFacebookAnalyticsWrapper> facebookAnalyticsWrapper,
                              bool loggingEnabled);
    FacebookAnalyticsProvider(const FacebookAnalyticsProvider&) = delete;
    FacebookAnalyticsProvider& operator=(const FacebookAnalyticsProvider&) = delete;

    /// With consent, starts the wrapper for this user; without, disables this provider for good.
    void Initialize(bool consent, const std::optional<std::string>& customUserId) override;
    /// Subscribes the four handlers (started, finished, custom, custom with value).
    void RegisterEvents();
    /// Ends the four subscriptions.
    void UnregisterEvents();

    /// Sends "game_started" with the level number.
    void OnGameStarted(const std::string& levelNumber);
    /// Sends "game_completed" or "game_failed" with the level number and the score.
    void OnGameFinished(const GameFinishedEvent& finished);
    /// Sends the custom event without parameters.
    void OnCustomEvent(const std::optional<std::string>& eventName);
    /// Sends the custom event with "event_value".
    void OnCustomEvent(const CustomValueEvent& event);

    /// True once initialised without consent.
    bool IsDisabled() const { return _isDisabled; }

  private:
    void Log(const std::string& text) const;

    AnalyticsManager* _analyticsManager;
    std::shared_ptr<IFacebookAnalyticsWrapper> _facebookAnalyticsWrapper;
    ProviderSubscriptions _subscriptions;
    bool _loggingEnabled;
    bool _isDisabled = false;
};

}  // namespace Corvane::Analytics
