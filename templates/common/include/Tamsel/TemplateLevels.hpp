#pragma once
// The level order and level flow of a game built on a template. The ghost game's level loader
// moves through build indices by the stored level number; a template game lives at the end of
// the build list beside it, so its win screen's continue must stay inside its own list of
// scenes. TemplateLevelLoader, placed in each level of such a game, loads the scene after the
// active one in `levels` on LevelLoadNextSignal, and the first again after the last. It leaves
// the stored level number alone: that number is the ghost game's progress.
//
// The template game numbers its own levels by that list (Runner2 is runner level 2):
// TemplateLevelManager announces the level and loads the game's own UI scene beside it,
// TemplateGameManager reports that number to analytics, and TemplateSession (one per game
// process, bound in the project context) tells the UI scene which game and level it shows.
#include <string>
#include <vector>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/GameManager.hpp"
#include "Tamsel/LevelManager.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

/// The template game being played: set by the level's TemplateLevelManager as the scene loads.
struct TemplateSession {
    std::string game;   ///< the game's name, e.g. "Runner"
    std::string scene;  ///< the level scene
    int level = 0;      ///< 1-based place of the scene in the game's level order (0: not listed)
    int levelCount = 0;
    int moves = 0;       ///< moves left, for a game that limits them
    int movesLimit = 0;  ///< the level's moves (0: no limit)
    std::string reason;  ///< why the level's fail check was scheduled, worded by the level
};

class TemplateLevelLoader : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::TemplateLevelLoader")
    /// Scene names in play order.
    std::vector<std::string> levels;

    /// The scene that follows `current` (the first when `current` is the last or not listed).
    std::string NextOf(const std::string& current) const;
    /// The level number of `scene` in this game: its 1-based place in `levels`, 0 when not listed.
    int LevelOf(const std::string& scene) const;
    void Fields(engine::FieldVisitor& v) override { v.Field("levels", levels); }
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LoadNext();
    engine::SignalBus* _signalBus = nullptr;
};

/// A template level's state and restart, as the ghost game's LevelManager does for its levels,
/// but loading the game's own UI scene (`uiScene`) and numbering the level by the game's order.
/// The ghost game's manager is tied to its "UI" scene (it reloads it on a restart), so a
/// template level carries this one instead.
class TemplateLevelManager : public LevelManagerBase {
  public:
    WF_COMPONENT("Tamsel::TemplateLevelManager")
    std::string game;
    /// The UI scene loaded beside the level (additively, after the level's first frame).
    std::string uiScene;
    engine::Ref<TemplateLevelLoader> levelLoader;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// This level's number in its game (see TemplateLevelLoader::LevelOf).
    int Level() const { return _level; }
    /// Reloads the active level scene (its own Start loads the UI scene again).
    void LoadSame();

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    GameConfig* _gameConfig = nullptr;
    TemplateSession* _session = nullptr;
    int _level = 0;
};

/// The ghost game's GameManager for a template level: the same bookkeeping and log lines, but
/// the level reported to analytics is the template game's own (TemplateSession), not the
/// stored level number of the ghost game.
class TemplateGameManager : public GameManager {
  public:
    WF_COMPONENT("Tamsel::TemplateGameManager")
    void Inject(engine::DiContainer& c) override;

  protected:
    int ReportedLevel() const override { return _session ? _session->level : 0; }

  private:
    TemplateSession* _session = nullptr;
};

/// Registers the template level flow (and the template UI), binds TemplateSession in the
/// project context, and lets scene triggers fire the level signals by name
/// ("LevelCompleteSignal", "LevelFailSignal", "CrossedWinSignal").
void RegisterTemplateLevelTypes();

}  // namespace Tamsel
