/*
 * Wraps every report in a callable bound to one of four subjects, then runs it at once or parks it
 * in the process-wide queue, depending on whether this manager has been initialised. The
 * constructor builds the providers, which subscribe there and then, so listeners exist before
 * anything is emitted. Both initialisers set the flag before draining the queue, so a report made
 * by a handler during the replay goes out directly, ahead of entries still waiting. The flag
 * belongs to one manager but the queue to the process, so one manager's initialiser may send what
 * another queued.
 */
#include "Corvane/Analytics/AnalyticsManager.hpp"

#include <utility>

#include "Corvane/Analytics/FacebookAnalyticsProvider.hpp"
#include "Corvane/Analytics/GameAnalyticsProvider.hpp"
#include "engine/console.hpp"

namespace Corvane::Analytics {
namespace {
// Ends in a space because Report appends the event name directly, giving "... Queuing event
// GameStarted".
constexpr std::string_view kQueuingPrefix = "CORVANE ANALYTICS: Providers not initialized. Queuing event ";

// Only nullopt is replaced: "7" stays "7", and an empty string passes through as it is.
std::string LevelOrGame(const std::optional<std::string>& levelNumber, const char* noGameLevel) {
    return levelNumber ? *levelNumber : std::string(noGameLevel);
}
}  // namespace

// The providers receive `*this` while this constructor is still running. That works because the
// subjects are declared before `_analyticsProviders` and so already exist when the providers
// subscribe; keep that member order.
AnalyticsManager::AnalyticsManager(const AnalyticsSettings& analyticsSettings,
                                   std::shared_ptr<IGameAnalyticsWrapper> gameAnalyticsWrapper,
                                   std::shared_ptr<IFacebookAnalyticsWrapper> facebookAnalyticsWrapper)
    : _loggingEnabled(analyticsSettings.LoggingEnabled()) {
    const auto& facebookAppId = analyticsSettings.FacebookAppId();
    if (facebookAppId && !facebookAppId->empty()) {
        _analyticsProviders.push_back(std::make_unique<FacebookAnalyticsProvider>(
            *this, std::move(facebookAnalyticsWrapper), _loggingEnabled));
    }
    const std::string gameKey = analyticsSettings.GetGameKey(kBuildTargetPlatform);
    const std::string secretKey = analyticsSettings.GetSecretKey(kBuildTargetPlatform);
    // Both keys are needed. The getters turn the "ignore" marker into an empty string, so default
    // settings, or a game key without its secret, create no GameAnalytics provider.
    if (!gameKey.empty() && !secretKey.empty()) {
        _analyticsProviders.push_back(
            std::make_unique<GameAnalyticsProvider>(*this, std::move(gameAnalyticsWrapper), _loggingEnabled));
    }
}

// The providers subscribe with pointers to themselves; they go before the subjects.
AnalyticsManager::~AnalyticsManager() {
    _analyticsProviders.clear();
}

// Built on the first call, so a manager constructed during static initialisation can already
// queue.
std::deque<AnalyticsManager::QueuedEventWrapper>& AnalyticsManager::QueuedEvents() {
    // Never destroyed: the queue outlives every manager, including ones held in statics.
    static auto* queue = new std::deque<QueuedEventWrapper>();
    return *queue;
}

std::size_t AnalyticsManager::QueuedEventCount() {
    return QueuedEvents().size();
}

void AnalyticsManager::Log(std::string_view text) const {
    if (_loggingEnabled) engine::Console::Log(text);
}

// `queuedEventName` serves the log line alone; what is sent is fixed inside `action`.
void AnalyticsManager::Report(std::function<void()> action, std::string_view queuedEventName) {
    QueuedEventWrapper wrapper(std::move(action));
    if (_providersInitialized) {
        wrapper.Send();
        return;
    }
    QueuedEvents().push_back(std::move(wrapper));
    if (_loggingEnabled) engine::Console::Log(std::string(kQueuingPrefix) + std::string(queuedEventName));
}

// Each callable holds a copy of the subject (copies share one stream), not the manager: an
// entry may be replayed after the manager that queued it is gone, and then reaches nobody.
void AnalyticsManager::OnGameStarted(const std::optional<std::string>& levelNumber) {
    // The level is captured by copy because the callable may run long after the caller's string is
    // gone. `_noGameLevel` is static, so using it does not capture `this`.
    Report([subject = _onGameStartedEvent,
            levelNumber] { subject.OnNext(LevelOrGame(levelNumber, _noGameLevel)); },
           "GameStarted");
}

void AnalyticsManager::OnGameCompleted(const std::optional<std::string>& levelNumber) {
    Report(
        [subject = _onGameFinishedEvent, levelNumber] {
            subject.OnNext(GameFinishedEvent{LevelOrGame(levelNumber, _noGameLevel), true, std::nullopt});
        },
        "GameFinished");
}

void AnalyticsManager::OnGameCompleted(float score, const std::optional<std::string>& levelNumber) {
    // A score of 0 still counts as given: the event holds an optional containing 0, not nullopt.
    Report(
        [subject = _onGameFinishedEvent, levelNumber, score] {
            subject.OnNext(GameFinishedEvent{LevelOrGame(levelNumber, _noGameLevel), true, score});
        },
        "GameFinished");
}

void AnalyticsManager::OnGameFailed(const std::optional<std::string>& levelNumber) {
    Report(
        [subject = _onGameFinishedEvent, levelNumber] {
            subject.OnNext(GameFinishedEvent{LevelOrGame(levelNumber, _noGameLevel), false, std::nullopt});
        },
        "GameFinished");
}

void AnalyticsManager::OnGameFailed(float score, const std::optional<std::string>& levelNumber) {
    Report(
        [subject = _onGameFinishedEvent, levelNumber, score] {
            subject.OnNext(GameFinishedEvent{LevelOrGame(levelNumber, _noGameLevel), false, score});
        },
        "GameFinished");
}

void AnalyticsManager::OnCustomEvent(const std::optional<std::string>& eventName) {
    // The stream gets the name unchanged; value_or only supplies log text. Its temporary lives
    // until this statement ends, so Report may read the view but must not keep it.
    Report([subject = _onCustomEvent, eventName] { subject.OnNext(eventName); }, eventName.value_or(""));
}

void AnalyticsManager::OnCustomEvent(const std::optional<std::string>& eventName, float eventValue) {
    Report(
        [subject = _onCustomValueEvent, eventName, eventValue] {
            subject.OnNext(CustomValueEvent{eventName, eventValue});
        },
        eventName.value_or(""));
}

void AnalyticsManager::ReplayQueue() {
    auto& queue = QueuedEvents();
    // Taken off before it runs, so a handler that reports or initialises again sees a
    // consistent queue and nothing is sent twice.
    while (!queue.empty()) {
        // `next` owns the callable, so pop_front cannot destroy it while it runs. If a handler
        // starts a nested replay, that one drains the rest and this loop then finds the queue
        // empty.
        QueuedEventWrapper next = std::move(queue.front());
        queue.pop_front();
        next.Send();
    }
}

void AnalyticsManager::CorvaneInitialize(bool consent, const std::optional<std::string>& customUserId) {
    // Comes before the replay, so that queued events reach providers that have already been
    // started, or disabled for lack of consent.
    for (auto& provider : _analyticsProviders) provider->Initialize(consent, customUserId);
    _providersInitialized = true;
    Log("CORVANE ANALYTICS: Tracking pending events: " + std::to_string(QueuedEvents().size()));
    ReplayQueue();
}

void AnalyticsManager::PublisherInitialize(bool consent) {
    if (!consent) {
        // Runs only when consent is refused. With consent Initialize is not called here, and the
        // providers get the replay through the subscriptions made at construction.
        for (auto& provider : _analyticsProviders) provider->Initialize(false, std::nullopt);
    }
    // The queue is drained in both cases, so a refusal leaves no old entries for a later
    // initialiser.
    _providersInitialized = true;
    ReplayQueue();
}

}  // namespace Corvane::Analytics
