#pragma once
// The screens of a template game, in the game's own UI scene (assets/scenes/RunnerUI.json,
// EliminationUI.json): the HUD, the pre-game screen and the win and lose screens. They show the
// template game's own level number (TemplateSession), never the ghost game's stored one, and
// every label is worded by the scene: a format with placeholders, filled from what the level
// reports:
//   {game} {level} {levels}       the game's name, this level's number, how many it has
//   {eliminated} {total} {left}   the progress store's entity counter, its total, the difference
//   {score}                       the level score
//   {moves} {limit}               moves left and the level's moves (0 and 0 without a limit)
//   {reason}                      why the level is being judged (elimination: "OUT OF MOVES")
#include <string>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/signal_record.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/view.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class StorageManager;
struct GameConfig;
struct TemplateSession;

/// Moves left of the level's limit (fired by a game that limits moves, e.g. elimination, which
/// also keeps them in TemplateSession for screens that open later).
struct MovesUpdateSignal {
    int Moves = 0;
    int Limit = 0;
    WF_SIGNAL_FIELDS(MovesUpdateSignal, Moves, Limit);
};

/// What the placeholders of a template label stand for.
struct TemplateTextValues {
    std::string game;
    std::string reason;
    int level = 0, levels = 0, eliminated = 0, total = 0, score = 0, moves = 0, limit = 0;
};

/// `format` with each known {placeholder} replaced; unknown ones are left as written.
std::string FormatTemplateText(const std::string& format, const TemplateTextValues& values);

/// Shared by the template screens: the injected services and the current values.
class TemplateScreen : public engine::Component, public engine::Injectable {
  public:
    void Inject(engine::DiContainer& c) override;
    TemplateTextValues Values() const;

  protected:
    void SetText(engine::ui::Text* label, const std::string& format) const;
    engine::SignalBus* _signalBus = nullptr;
    StorageManager* _storageManager = nullptr;
    GameConfig* _gameConfig = nullptr;
    TemplateSession* _session = nullptr;
};

/// The in-game HUD: level label, progress bar (runner), counter and moves labels (elimination).
class TemplateHUD : public TemplateScreen {
  public:
    WF_COMPONENT("Tamsel::TemplateHUD")
    engine::Ref<engine::ui::UIView> gameView;
    engine::Ref<engine::ui::Text> levelText;
    std::string levelFormat = "LEVEL {level}";
    engine::Ref<engine::ui::UIProgressor> progressor;
    engine::Ref<engine::ui::Text> counterText;
    std::string counterFormat = "{eliminated}/{total}";
    /// Punched when the counter goes up.
    engine::Ref<engine::ui::Image> counterImg;
    engine::Ref<engine::ui::Text> movesText;
    std::string movesFormat = "MOVES {moves}";
    engine::Ref<engine::ui::Text> scoreText;

    void Fields(engine::FieldVisitor& v) override;
    /// Rewrites every label from the current values.
    void Refresh();

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ShowUI();
    void HideUI();
    void Progress(const ProgressUpdateSignal& signal);
    void CounterUpdate();
    int _shownEntity = 0;
};

/// The screen before the level: the game's title, "LEVEL n", a hint and a start button.
class TemplatePreGameUI : public TemplateScreen {
  public:
    WF_COMPONENT("Tamsel::TemplatePreGameUI")
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::ui::Text> levelText;
    std::string levelFormat = "LEVEL {level}";
    engine::Ref<engine::ui::Button> startButton;

    void Fields(engine::FieldVisitor& v) override;
    /// Start button: starts the level once and hides the screen.
    void StartGame();

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelStarted();
    bool _levelStarted = false;
    engine::ui::UiEvent<>::Id _clickId = 0;
};

/// The win or the lose screen of a template game: opens on LevelCompleteSignal (win) or
/// LevelFailSignal (lose) after the configuration's delay, writes its labels, and its button
/// asks for the next level (win) or the same one again (lose).
class TemplateEndUI : public TemplateScreen {
  public:
    WF_COMPONENT("Tamsel::TemplateEndUI")
    bool win = true;
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::ui::AnimatedText> titleText;
    engine::Ref<engine::ui::Text> levelText;
    std::string levelFormat = "LEVEL {level} COMPLETE";
    engine::Ref<engine::ui::Text> detailText;
    std::string detailFormat;
    engine::Ref<engine::ui::Text> reasonText;
    std::string reasonFormat = "{reason}";
    engine::Ref<engine::ui::Button> button;

    void Fields(engine::FieldVisitor& v) override;
    /// Opens the screen now (also a named method, "ShowView").
    void ShowView();
    /// Continue (win) or retry (lose).
    void ButtonClick();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelEnded();
    engine::ui::UiEvent<>::Id _clickId = 0;
};

void RegisterTemplateUITypes();

}  // namespace Tamsel
