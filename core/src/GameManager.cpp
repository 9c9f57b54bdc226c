/*
 * Connects the level signals to score, currency and analytics. While enabled, GameManager listens
 * for load, start, complete and fail, updates StorageManager and reports through the Tamsel
 * AnalyticsManager. That bridge passes reports to the Corvane analytics only if the configuration
 * allows it. Construct must have run before Awake and OnEnable, which use its pointers unchecked.
 */
#include "Tamsel/GameManager.hpp"

#include "Corvane/Analytics/AnalyticsManager.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/console.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"

namespace Tamsel {

// ---- the bridge ---------------------------------------------------------------------------------

void AnalyticsManager::Inject(engine::DiContainer& c) {
    _gameConfig = &c.Resolve<GameConfig>();
    _corvaneAnalytics = &c.Resolve<Corvane::Analytics::AnalyticsManager>();
}

void AnalyticsManager::Initialize() {
    (void)_gameConfig;
}
void AnalyticsManager::LevelLoaded(int) {}

bool AnalyticsManager::Enabled() const {
    // The pointers are tested before the setting is read through one of them. The setting is
    // looked up on every report, so changing useAnalytics takes effect with the next one.
    return _gameConfig && _corvaneAnalytics && _gameConfig->gameSettings.useAnalytics;
}

void AnalyticsManager::LevelStarted(int level) {
    if (Enabled()) _corvaneAnalytics->OnGameStarted(std::to_string(level));
}

void AnalyticsManager::LevelComplete(int level, int score) {
    // The score travels as a float, which is exact for whole numbers up to 16777216.
    if (Enabled()) _corvaneAnalytics->OnGameCompleted(static_cast<float>(score), std::to_string(level));
}

void AnalyticsManager::LevelFail(int level, int score) {
    if (Enabled()) _corvaneAnalytics->OnGameFailed(static_cast<float>(score), std::to_string(level));
}

// ---- GameManager --------------------------------------------------------------------------------

void GameManager::Construct(engine::SignalBus& signalBus, AnalyticsManager& analyticsManager,
                            StorageManager& storageManager, GameConfig& gameConfig) {
    _signalBus = &signalBus;
    _analyticsManager = &analyticsManager;
    _storageManager = &storageManager;
    _gameConfig = &gameConfig;
}

void GameManager::Awake() {
    engine::Time::SetTargetFrameRate(60);
    // Resets a time scale that may have been changed earlier, so play starts at normal speed.
    engine::Time::SetTimeScale(1.0f);
    _analyticsManager->Initialize();
}

void GameManager::OnEnable() {
    _signalBus->Subscribe<LevelLoadSignal, &GameManager::LevelLoaded>(this);
    _signalBus->Subscribe<LevelStartSignal, &GameManager::LevelStarted>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &GameManager::LevelComplete>(this);
    _signalBus->Subscribe<LevelFailSignal, &GameManager::LevelFail>(this);
}

// Must mirror OnEnable pair by pair: a signal added there needs its counterpart here.
void GameManager::OnDisable() {
    _signalBus->Unsubscribe<LevelLoadSignal, &GameManager::LevelLoaded>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &GameManager::LevelStarted>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &GameManager::LevelComplete>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &GameManager::LevelFail>(this);
}

int GameManager::ReportedLevel() const {
    return _storageManager->CurrentLevel();
}

// The score is cleared on load, not when a level ends, so it can still be read after completion or
// failure.
void GameManager::LevelLoaded() {
    engine::Console::Log("GameManager: Level Loaded");
    _storageManager->SetCurrentScore(0);
    _signalBus->Fire(CurrencyUpdateSignal{});
}

void GameManager::LevelStarted() {
    engine::Console::Log("GameManager: Level Started");
    // Remembered at the start so that the end of the run is reported under the same number even if
    // the stored level has moved on by then.
    _runningLevel = ReportedLevel();
    _analyticsManager->LevelStarted(_runningLevel);
}

void GameManager::LevelComplete() {
    engine::Console::Log("GameManager: Level Complete");
    // The score is added to the currency but not cleared, as the report below still needs it:
    // currency 50 and score 12 give 62, and 12 is reported.
    _storageManager->SetCurrency(_storageManager->Currency() + _storageManager->CurrentScore());
    _analyticsManager->LevelComplete(_runningLevel, _storageManager->CurrentScore());
}

// A failed level is reported with its score but earns no currency.
void GameManager::LevelFail() {
    engine::Console::Log("GameManager: Level Fail");
    _analyticsManager->LevelFail(_runningLevel, _storageManager->CurrentScore());
}

}  // namespace Tamsel
