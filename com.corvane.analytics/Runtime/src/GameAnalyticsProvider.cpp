/*
 * Turns game events from an AnalyticsManager into progress and design events of a GameAnalytics
 * wrapper. Construction subscribes the object, and a refused consent in Initialize sets the
 * disabled flag that the handlers check first and ends the subscriptions. Level starts and results
 * go out as progress events, with the score cut to a 32-bit integer, while custom events go out as
 * design events. A missing wrapper skips the sending but not the logging.
 */
#include "Corvane/Analytics/GameAnalyticsProvider.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/console.hpp"

namespace Corvane::Analytics {

GameAnalyticsProvider::GameAnalyticsProvider(AnalyticsManager& analyticsManager,
                                             std::shared_ptr<IGameAnalyticsWrapper> gameAnalyticsWrapper,
                                             bool loggingEnabled)
    : _gameAnalyticsWrapper(std::move(gameAnalyticsWrapper)),
      _analyticsManager(&analyticsManager),
      _loggingEnabled(loggingEnabled) {
    RegisterEvents();
}

void GameAnalyticsProvider::RegisterEvents() {
    _subscriptions.Subscribe(*_analyticsManager, *this);
}

void GameAnalyticsProvider::UnregisterEvents() {
    _subscriptions.Dispose();
}

void GameAnalyticsProvider::Log(const std::string& text) const {
    if (_loggingEnabled) engine::Console::Log(std::string(_nameTag) + text);
}

// Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12. An absent score stays
// absent.
std::optional<std::int32_t> GameAnalyticsProvider::TruncateScore(std::optional<float> score) {
    // NaN has to leave here: it compares false with both limits below and would reach the integer
    // cast.
    if (!score || std::isnan(*score)) return std::nullopt;
    // Converting a float outside the int range is undefined behaviour; such a score is pinned
    // to the nearest end instead.
    const double truncated = std::trunc(static_cast<double>(*score));
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    // The comparison is made in double, which holds 2147483647 exactly; a float would round it to
    // 2147483648. A score of 3e9 or positive infinity ends here as 2147483647.
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(truncated);
}

void GameAnalyticsProvider::Initialize(bool consent, const std::optional<std::string>& customUserId) {
    if (!consent) {
        _isDisabled = true;
        UnregisterEvents();
        return;
    }
    if (_gameAnalyticsWrapper) _gameAnalyticsWrapper->Instantiate(customUserId);
    Log("GameAnalytics Initialized");
}

void GameAnalyticsProvider::OnGameStarted(const std::string& levelNumber) {
    if (_isDisabled) return;
    Log("Sending event GameStarted");
    if (_gameAnalyticsWrapper)
        _gameAnalyticsWrapper->SendProgressEvent(GAProgression::Start, levelNumber, std::nullopt);
}

void GameAnalyticsProvider::OnGameFinished(const GameFinishedEvent& finished) {
    if (_isDisabled) return;
    Log("Sending event GameFinished");
    if (!_gameAnalyticsWrapper) return;
    // One call covers both outcomes: the completed flag selects the progression status, and a
    // failed level still carries its score.
    _gameAnalyticsWrapper->SendProgressEvent(
        finished.completed ? GAProgression::Complete : GAProgression::Fail, finished.levelNumber,
        TruncateScore(finished.score));
}

void GameAnalyticsProvider::OnCustomEvent(const std::optional<std::string>& eventName) {
    if (_isDisabled) return;
    Log("Sending event " + eventName.value_or(""));
    if (_gameAnalyticsWrapper) _gameAnalyticsWrapper->SendDesignEvent(eventName, std::nullopt);
}

void GameAnalyticsProvider::OnCustomEvent(const CustomValueEvent& event) {
    if (_isDisabled) return;
    Log("Sending event " + event.eventName.value_or(""));
    if (_gameAnalyticsWrapper) _gameAnalyticsWrapper->SendDesignEvent(event.eventName, event.eventValue);
}

}  // namespace Corvane::Analytics
