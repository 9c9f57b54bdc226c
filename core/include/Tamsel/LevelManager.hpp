#pragma once
// The level state of a level scene and its restart: announces the level on the first frame,
// (re)loads the "UI" scene beside it, waits for the first press and starts the level.
#include <string>

#include "Corvane/Lite/Bootstrap/LoadGameScene.hpp"
#include "Tamsel/GameState.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class StorageManager;
struct GameConfig;

class LevelManagerBase : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::LevelManagerBase")
    void Fields(engine::FieldVisitor& v) override { v.Field("autoStart", autoStart); }
    void Inject(engine::DiContainer& c) override;

    GameState State() const { return m_gameState; }

    virtual void LevelLoad();
    virtual void LevelStart();
    virtual void LevelComplete();
    virtual void LevelFail();
    virtual void Debug_LoadNextLevel();

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// The test commands every level manager answers by name (from scripts, tests and tools):
    /// "Sim_LevelStart", "Sim_LevelComplete", "Sim_LevelFail", "Sim_LoadNextLevel".
    void RegisterLevelCommands();
    /// Fires LevelStartSignal on the first press anywhere, a press on a UI button included.
    engine::Routine StartOnFirstPress();
    /// The rest of a level scene's first frame after Start: the configuration's screen-effect
    /// switches applied to this level's camera, `uiScene` (re)loaded beside the level, the
    /// optional automatic start, and the entity counter reset.
    void BeginLevel(const GameConfig& config, const std::string& uiScene);

    engine::SignalBus* Bus = nullptr;
    StorageManager* _storageManager = nullptr;
    bool autoStart = false;

  private:
    GameState m_gameState = GameState::WaitingToStart;
};

class LevelManager : public LevelManagerBase {
  public:
    WF_COMPONENT("Tamsel::LevelManager")
    void Inject(engine::DiContainer& c) override;

    /// Restarts the current level: reloads the active scene by name.
    void LoadSame();

    // Test commands (reached from tests and debug tools by name too).
    void Sim_LevelStart();
    void Sim_LevelComplete();
    void Sim_LevelFail();
    void Sim_LoadNextLevel();
    void Sim_IncreaseScore(int increment);
    void Sim_PopupScore(const glm::vec3& worldPos);
    void Sim_PopupAddCurrency(const glm::vec3& worldPos);
    void Sim_GameMessage();
    void UpdateProgress(float increment);

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void LoadNext();

    GameConfig* _gameConfig = nullptr;
};

/// Moves on to the next level's scene when the win screen asks (one scene per level). In the
/// bootstrap scene it is the splash loader's scene source, so a relaunch resumes the stored level.
class LevelLoader : public engine::Component,
                    public engine::Injectable,
                    public Corvane::Lite::Bootstrap::ISceneIndexSource {
  public:
    WF_COMPONENT("Tamsel::LevelLoader")
    void Inject(engine::DiContainer& c) override { c.Call(this, &LevelLoader::Construct); }
    void Construct(GameConfig& gameConfig, engine::SignalBus& signalBus, StorageManager& storageManager);

    /// Build index of the scene for the level stored when this loader started.
    int GetSceneIndexToLoad() override;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelComplete();
    void LoadNextLevel(int levelToLoad);
    int GetRefinedLevelToLoad(int levelToLoad);

    GameConfig* _gameConfig = nullptr;
    engine::SignalBus* m_signalBus = nullptr;
    StorageManager* m_storageManager = nullptr;
    int m_currentLevel = 0;
};

/// Test aid: key N loads the next scene in build order. Past the last level scene (the next
/// one is not a level: the "UI" scene, or none) it wraps to the first level scene, so the
/// player is never left on the UI scene alone.
class LevelLoaderCreatives : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::LevelLoaderCreatives")
    void LoadNext();
    /// The build index N loads from the scene at `activeIndex`; -1 when there is no level scene.
    static int NextSceneIndex(int activeIndex);

  protected:
    void Update() override;
};

}  // namespace Tamsel
