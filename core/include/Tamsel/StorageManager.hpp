#pragma once
// The progress store: level number, coin balance and high score in the preferences store,
// one game-data text, and the in-memory counters of the level in play. Setting a counter
// fires its signal before the setter returns.
#include <optional>
#include <string>

#include "engine/container.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class StorageManager : public engine::Injectable {
public:
    static constexpr const char* LEVEL_KEY = "LEVELKEY";
    static constexpr const char* HIGHSCORE_KEY = "HIGHSCOREKEY";
    static constexpr const char* GAMEDATA_KEY = "GAMEDATAKEY";
    static constexpr const char* CURRENCY_KEY = "CURRENCYKEY";

    StorageManager() = default;
    void Inject(engine::DiContainer& c) override;
    /// The bus the counter signals go out on (injected into the field by the installer).
    void SetSignalBus(engine::SignalBus* bus) { _signalBus = bus; }

    /// True when the preferences store holds a game-data text.
    bool GameDataAvailable() const;
    /// Stores the text under "GAMEDATAKEY", replacing any earlier one.
    void SaveGameData(const std::string& jsonString);
    /// The stored text, or nothing when there is none.
    std::optional<std::string> LoadGameData() const;

    /// The level to play (1 on a fresh install; the key is created at the first read).
    int CurrentLevel();
    void SetCurrentLevel(int value);
    int CurrentScore() const { return _currentScore; }
    /// Sets the level score, raises the high score when passed, fires ScoreUpdateSignal.
    void SetCurrentScore(int value);
    int CurrentEntity() const { return _currentEntity; }
    /// Sets the handled-entity count clamped to 0..TotalEntities, fires EntityUpdateSignal.
    void SetCurrentEntity(int value);
    int TotalEntities() const { return _totalEntities; }
    /// Sets the entity total as given, fires EntityUpdateSignal.
    void SetTotalEntities(int value);
    /// Coin balance (0 on a fresh install).
    int Currency();
    void SetCurrency(int value);
    /// Highest score ever set, at least 1.
    int HighScore();
    void SetHighScore(int value);

private:
    int LoadOrCreateKeyInt(const char* key, int defaultValue);

    engine::SignalBus* _signalBus = nullptr;
    int _currentScore = 0;
    int _currentEntity = 0;
    int _totalEntities = 0;
};

}  // namespace Tamsel
