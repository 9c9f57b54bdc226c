#pragma once
// The front of the analytics framework. Game code reports level starts, completions, failures
// and custom events here without knowing which services are configured; the manager emits
// each event on one of four streams the providers follow. Events reported before the
// providers are initialised wait in one queue shared by the whole process and are replayed,
// oldest first, by the first initialiser.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Corvane/Analytics/IAnalyticsProvider.hpp"
#include "Corvane/Analytics/IFacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/IGameAnalyticsWrapper.hpp"
#include "engine/rx.hpp"

namespace Corvane::Analytics {

/// A level completion (completed true) or failure, with the score when one was given.
struct GameFinishedEvent {
    std::string levelNumber;
    bool completed = false;
    std::optional<float> score;
};

/// A custom event that carries a value.
struct CustomValueEvent {
    std::optional<std::string> eventName;
    float eventValue = 0.0f;
};

class AnalyticsManager {
  public:
    /// Creates the providers the settings configure (Facebook first, then GameAnalytics).
    AnalyticsManager(const AnalyticsSettings& analyticsSettings,
                     std::shared_ptr<IGameAnalyticsWrapper> gameAnalyticsWrapper,
                     std::shared_ptr<IFacebookAnalyticsWrapper> facebookAnalyticsWrapper);
    ~AnalyticsManager();
    AnalyticsManager(const AnalyticsManager&) = delete;
    AnalyticsManager& operator=(const AnalyticsManager&) = delete;

    /// Initialises every provider for this user, then sends at once and replays the queue.
    void CorvaneInitialize(bool consent, const std::optional<std::string>& customUserId);
    /// Starts without a user identifier: without consent every provider is disabled; then sends
    /// at once and replays the queue.
    void PublisherInitialize(bool consent);

    /// A level started; nullopt becomes "game".
    void OnGameStarted(const std::optional<std::string>& levelNumber);
    /// A level completed without a score; nullopt becomes "game".
    void OnGameCompleted(const std::optional<std::string>& levelNumber);
    /// A level completed with a score; nullopt becomes "game".
    void OnGameCompleted(float score, const std::optional<std::string>& levelNumber);
    /// A level failed without a score; nullopt becomes "game".
    void OnGameFailed(const std::optional<std::string>& levelNumber);
    /// A level failed with a score; nullopt becomes "game".
    void OnGameFailed(float score, const std::optional<std::string>& levelNumber);
    /// A custom event without a value (the name passes unchanged, nullopt included).
    void OnCustomEvent(const std::optional<std::string>& eventName);
    /// A custom event with a value.
    void OnCustomEvent(const std::optional<std::string>& eventName, float eventValue);

    /// The level number of each game start.
    engine::rx::Observable<std::string> GameStartedEvents() const {
        return _onGameStartedEvent.AsObservable();
    }
    /// Each completion and failure.
    engine::rx::Observable<GameFinishedEvent> GameFinishedEvents() const {
        return _onGameFinishedEvent.AsObservable();
    }
    /// Each custom event that carries a value.
    engine::rx::Observable<CustomValueEvent> CustomValueEvents() const {
        return _onCustomValueEvent.AsObservable();
    }
    /// The name of each custom event without a value.
    engine::rx::Observable<std::optional<std::string>> CustomEvents() const {
        return _onCustomEvent.AsObservable();
    }

    /// The providers created at construction, in creation order.
    const std::vector<std::unique_ptr<IAnalyticsProvider>>& Providers() const { return _analyticsProviders; }
    /// True once an initialiser ran.
    bool ProvidersInitialized() const { return _providersInitialized; }
    /// Number of events waiting in the process-wide queue.
    static std::size_t QueuedEventCount();

  private:
    /// One event waiting for initialisation; sending it emits on the stream it was bound to.
    class QueuedEventWrapper {
      public:
        explicit QueuedEventWrapper(std::function<void()> action) : _action(std::move(action)) {}
        void Send() const { _action(); }

      private:
        std::function<void()> _action;
    };

    static std::deque<QueuedEventWrapper>& QueuedEvents();
    void Report(std::function<void()> action, std::string_view queuedEventName);
    void ReplayQueue();
    void Log(std::string_view text) const;

    static constexpr const char* _noGameLevel = "game";

    engine::rx::Subject<std::string> _onGameStartedEvent;
    engine::rx::Subject<GameFinishedEvent> _onGameFinishedEvent;
    engine::rx::Subject<CustomValueEvent> _onCustomValueEvent;
    engine::rx::Subject<std::optional<std::string>> _onCustomEvent;
    std::vector<std::unique_ptr<IAnalyticsProvider>> _analyticsProviders;
    bool _loggingEnabled = false;
    bool _providersInitialized = false;
};

}  // namespace Corvane::Analytics
