#pragma once
// The game manager (a scene component) turns the level signals into bookkeeping and reports;
// the game-side analytics bridge forwards those reports when the configuration allows it.
#include <string>

#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}
namespace Corvane::Analytics {
class AnalyticsManager;
}

namespace Tamsel {

class StorageManager;
struct GameConfig;

/// The game-side analytics bridge (a plain object bound as a single instance).
class AnalyticsManager : public engine::Injectable {
  public:
    void Inject(engine::DiContainer& c) override;
    /// Test and tool seam: the two injected fields.
    void SetDependencies(GameConfig* config, Corvane::Analytics::AnalyticsManager* analytics) {
        _gameConfig = config;
        _corvaneAnalytics = analytics;
    }

    /// Reads the configuration and does nothing else.
    void Initialize();
    void LevelLoaded(int level);
    void LevelStarted(int level);
    void LevelComplete(int level, int score);
    void LevelFail(int level, int score);

  private:
    bool Enabled() const;
    GameConfig* _gameConfig = nullptr;
    Corvane::Analytics::AnalyticsManager* _corvaneAnalytics = nullptr;
};

class GameManager : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::GameManager")
    void Inject(engine::DiContainer& c) override { c.Call(this, &GameManager::Construct); }
    void Construct(engine::SignalBus& signalBus, AnalyticsManager& analyticsManager,
                   StorageManager& storageManager, GameConfig& gameConfig);

    const GameConfig* Config() const { return _gameConfig; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    /// The level number a started level reports: the stored level. A game that numbers its
    /// levels otherwise (a template game) overrides it.
    virtual int ReportedLevel() const;

  private:
    void LevelLoaded();
    void LevelStarted();
    void LevelComplete();
    void LevelFail();

    engine::SignalBus* _signalBus = nullptr;
    AnalyticsManager* _analyticsManager = nullptr;
    StorageManager* _storageManager = nullptr;
    GameConfig* _gameConfig = nullptr;
    int _runningLevel = 0;
};

}  // namespace Tamsel
