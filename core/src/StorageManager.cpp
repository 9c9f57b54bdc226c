/*
 * Keeps the game data string, level, currency and high score in the engine's Prefs store, while
 * the current score and entity counts are held in members. Inject supplies the signal bus; until
 * then the setters still update their values but fire nothing.
 */
#include "Tamsel/StorageManager.hpp"

#include <algorithm>

#include "Tamsel/Signals.hpp"
#include "engine/prefs.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void StorageManager::Inject(engine::DiContainer& c) { _signalBus = &c.Resolve<engine::SignalBus>(); }

bool StorageManager::GameDataAvailable() const { return engine::Prefs::HasKey(GAMEDATA_KEY); }

void StorageManager::SaveGameData(const std::string& jsonString) { engine::Prefs::SetString(GAMEDATA_KEY, jsonString); }

std::optional<std::string> StorageManager::LoadGameData() const {
    if (!engine::Prefs::HasKey(GAMEDATA_KEY)) return std::nullopt;
    return engine::Prefs::GetString(GAMEDATA_KEY);
}

int StorageManager::LoadOrCreateKeyInt(const char* key, int defaultValue) {
    // One step in the store, so the default can never land on a value it failed to see.
    return engine::Prefs::GetOrCreateInt(key, defaultValue);
}

int StorageManager::CurrentLevel() { return LoadOrCreateKeyInt(LEVEL_KEY, 1); }
void StorageManager::SetCurrentLevel(int value) { engine::Prefs::SetInt(LEVEL_KEY, value); }

void StorageManager::SetCurrentScore(int value) {
    _currentScore = value;
    // Reading a missing high score creates it as 1, so on a fresh store a score of 1 leaves it
    // alone and 2 replaces it.
    if (HighScore() < value) SetHighScore(value);
    if (_signalBus) _signalBus->Fire(ScoreUpdateSignal{});
}

void StorageManager::SetCurrentEntity(int value) {
    // The total is the inclusive upper bound, so set it first: with a total of 5, 7 becomes 5.
    // Flooring the bound at 0 keeps std::clamp's low end from exceeding its high end.
    _currentEntity = std::clamp(value, 0, std::max(_totalEntities, 0));
    if (_signalBus) _signalBus->Fire(EntityUpdateSignal{});
}

void StorageManager::SetTotalEntities(int value) {
    _totalEntities = value;
    if (_signalBus) _signalBus->Fire(EntityUpdateSignal{});
}

int StorageManager::Currency() { return LoadOrCreateKeyInt(CURRENCY_KEY, 0); }
void StorageManager::SetCurrency(int value) { engine::Prefs::SetInt(CURRENCY_KEY, value); }
int StorageManager::HighScore() { return LoadOrCreateKeyInt(HIGHSCORE_KEY, 1); }
void StorageManager::SetHighScore(int value) { engine::Prefs::SetInt(HIGHSCORE_KEY, value); }

}  // namespace Tamsel
