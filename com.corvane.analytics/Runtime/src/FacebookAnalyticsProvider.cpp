/*
 * Forwards game events from an AnalyticsManager to a Facebook wrapper. Construction subscribes the
 * object; each handler then checks the disabled flag, logs if logging is on, and hands the wrapper
 * an event name with its parameters. Initialize either starts the wrapper or, when consent is
 * refused, disables the provider and drops the subscriptions. Without a wrapper the log lines
 * still appear but nothing is sent.
 */
#include "Corvane/Analytics/FacebookAnalyticsProvider.hpp"

#include <utility>

#include "Corvane/Analytics/EventStrings.hpp"
#include "engine/console.hpp"

namespace Corvane::Analytics {

FacebookAnalyticsProvider::FacebookAnalyticsProvider(
    AnalyticsManager& analyticsManager, std::shared_ptr<IFacebookAnalyticsWrapper> facebookAnalyticsWrapper,
    bool loggingEnabled)
    : _analyticsManager(&analyticsManager),
      _facebookAnalyticsWrapper(std::move(facebookAnalyticsWrapper)),
      _loggingEnabled(loggingEnabled) {
    // Runs after the member initialisers because RegisterEvents dereferences _analyticsManager.
    // The manager is kept by address, so it must still exist whenever RegisterEvents is called.
    RegisterEvents();
}

void FacebookAnalyticsProvider::RegisterEvents() {
    _subscriptions.Subscribe(*_analyticsManager, *this);
}

void FacebookAnalyticsProvider::UnregisterEvents() {
    _subscriptions.Dispose();
}

void FacebookAnalyticsProvider::Log(const std::string& text) const {
    if (_loggingEnabled) engine::Console::Log(std::string(_nameTag) + text);
}

void FacebookAnalyticsProvider::Initialize(bool consent, const std::optional<std::string>& customUserId) {
    if (!consent) {
        // Backs up the unsubscription below: a handler that is called directly afterwards still
        // returns before it logs or sends.
        _isDisabled = true;
        UnregisterEvents();
        return;
    }
    if (_facebookAnalyticsWrapper) _facebookAnalyticsWrapper->Initialize(customUserId);
    Log("FacebookAnalytics Initialized");
}

void FacebookAnalyticsProvider::OnGameStarted(const std::string& levelNumber) {
    if (_isDisabled) return;
    Log("Sending event GameStarted");
    if (!_facebookAnalyticsWrapper) return;
    _facebookAnalyticsWrapper->SendEvent(
        std::string(EventStrings::_eventGameStarted),
        FacebookParameters{{std::string(EventStrings::_attrLevelNumber), levelNumber}});
}

void FacebookAnalyticsProvider::OnGameFinished(const GameFinishedEvent& finished) {
    if (_isDisabled) return;
    Log(finished.completed ? "Sending event GameCompleted" : "Sending event GameFailed");
    if (!_facebookAnalyticsWrapper) return;
    // An absent score goes in as a null value; the wrapper leaves null values out.
    FacebookParameterValue score = nullptr;
    // Tests presence, not the value, so a score of 0 is sent as 0 and not as null.
    if (finished.score) score = *finished.score;
    _facebookAnalyticsWrapper->SendEvent(
        std::string(finished.completed ? EventStrings::_eventGameCompleted : EventStrings::_eventGameFailed),
        FacebookParameters{{std::string(EventStrings::_attrLevelNumber), finished.levelNumber},
                           {std::string(EventStrings::_attrScore), score}});
}

void FacebookAnalyticsProvider::OnCustomEvent(const std::optional<std::string>& eventName) {
    if (_isDisabled) return;
    Log("Sending event " + eventName.value_or(""));
    // An absent name reaches the wrapper as absent; only the log line turns it into empty text.
    if (_facebookAnalyticsWrapper) _facebookAnalyticsWrapper->SendEvent(eventName, std::nullopt);
}

void FacebookAnalyticsProvider::OnCustomEvent(const CustomValueEvent& event) {
    if (_isDisabled) return;
    Log("Sending event " + event.eventName.value_or(""));
    if (!_facebookAnalyticsWrapper) return;
    _facebookAnalyticsWrapper->SendEvent(
        event.eventName, FacebookParameters{{std::string(EventStrings::_attrEventValue), event.eventValue}});
}

}  // namespace Corvane::Analytics
