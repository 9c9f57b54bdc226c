#pragma once
// The HUD, the pre-game screen, the tutorial overlay, the status view and the font command.
#include <string>

#include "Tamsel/Signals.hpp"
#include "Tamsel/UIUtils.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/view.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class StorageManager;
struct GameConfig;

/// The in-game HUD: level numbers, progress, score and the entity counter with its tick.
class GameUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::GameUI")
    engine::Ref<engine::ui::Text> currentLevel;
    engine::Ref<engine::ui::Text> nextLevel;
    engine::Ref<engine::ui::UIProgressor> progressor;
    engine::Ref<engine::ui::UIView> gameView;
    engine::Ref<engine::ui::Text> scoreText;
    engine::Ref<engine::ui::Image> entityImg;
    engine::Ref<engine::ui::Text> entityText;
    engine::Ref<engine::ui::Image> entityTickImg;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Score on display.
    int Score() const { return _score; }
    /// Stores the score on display and writes it into the score label.
    void SetScore(int value);
    /// Counter on display.
    int Entity() const { return _entity; }
    /// Stores the counter, writes "value/total"; at the total swaps the text for the tick.
    void SetEntity(int value);

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ShowUI();
    void HideUI();
    void StatusUpdate(const ProgressUpdateSignal& signal);
    void ScoreUpdate();
    void EntityUpdate();

    StorageManager* _storageManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<UIUtils> _utils;
    int _score = 0;
    int _entity = 0;
};

/// The key the player carries, on the HUD: the icon shows while at least one key is held
/// (with "x2" and so on beside it for more than one) and punches when a key arrives.
class HeldKeysUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::HeldKeysUI")
    engine::Ref<engine::ui::Image> keyImage;
    engine::Ref<engine::ui::Text> countText;  // optional

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// Keys shown now.
    int Count() const { return _count; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void KeysUpdate(const KeysUpdateSignal& s);
    void Show(int count);
    engine::SignalBus* _signalBus = nullptr;
    int _count = 0;
};

/// The screen before the level: "LEVEL n" and a start button.
class PreGameUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::PreGameUI")
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::Button> startButton;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Writes "LEVEL " and the stored level number into the label.
    void SetPreGameUI();
    /// Start button: starts the level once and hides the screen.
    void StartGame();
    /// Any level start: hides the screen the first time.
    void Debug_StartGame();
    /// True once the level has started.
    bool LevelStarted() const { return _levelStarted; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    StorageManager* _storageManager = nullptr;
    bool _levelStarted = false;
    engine::ui::UiEvent<>::Id _clickId = 0;
};

/// The tutorial overlay, hidden when the level starts.
class TutorialUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::TutorialUI")
    engine::Ref<engine::ui::UIView> view;

    void Fields(engine::FieldVisitor& v) override { v.Field("view", view); }
    void Inject(engine::DiContainer& c) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void OnLevelStart();
    engine::SignalBus* m_signalBus = nullptr;
};

/// The status view: shows each game message, or goes for good when the video-test switch is on.
class CountdownUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::CountdownUI")
    engine::Ref<engine::ui::UIView> statusView;
    engine::Ref<engine::ui::Text> statusText;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    /// Shows the message text (restarting the show animation), or removes the view in video tests.
    void ShowCount(const GameMessageSignal& signal);

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* m_signalBus = nullptr;
    GameConfig* m_gameConfig = nullptr;
};

/// Designer command holder: one font for every label.
class GlobalUI : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::GlobalUI")
    /// Sets the font asset name on every text label of the loaded scenes, inactive ones included.
    void SetFont(const std::string& fontAsset);
};

}  // namespace Tamsel
