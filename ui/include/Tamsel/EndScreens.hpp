#pragma once
// The win and lose screens, the restart button and the star row.
#include <functional>
#include <vector>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/LevelManager.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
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

/// One star of the win screen's row.
class IStar {
  public:
    virtual ~IStar() = default;
    /// Fills the star over `timeToFill` seconds; calls `completeEvent` (if any) when full.
    virtual void FillStar(float timeToFill, std::function<void()> completeEvent) = 0;
};

/// The final-score panel as the win screen drives it.
class IFinalScoreUI {
  public:
    virtual ~IFinalScoreUI() = default;
    /// Resets the panel and remembers the entity count and score to count up to.
    virtual void Prepare(int entityScore, int currentScore) = 0;
    /// Opens the panel and counts; calls `onComplete` (if any) once the score has been counted.
    virtual void Show(std::function<void()> onComplete) = 0;
};

/// The row of stars; receives every IStar below it from the UI installer.
class StarManager : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::StarManager")
    void Inject(engine::DiContainer& c) override;
    /// Fills `stars` stars one after the other, `starDuration` seconds apart (nothing when inactive).
    void ShowStars(int stars, float starDuration);
    /// The stars in hierarchy order.
    const std::vector<engine::Ref<IStar>>& Stars() const { return _stars; }

  private:
    engine::Routine StarRoutine(int stars, float starDuration);
    std::vector<engine::Ref<IStar>> _stars;
};

/// A star drawn with a fill amount.
class Star : public engine::Component, public IStar {
  public:
    WF_COMPONENT("Tamsel::Star")
    engine::Ref<engine::ui::Image> starGap;
    engine::Ref<engine::ui::Image> starFill;

    void Fields(engine::FieldVisitor& v) override;
    void FillStar(float timeToFill, std::function<void()> completeEvent) override;

  protected:
    void Start() override;
};

/// The win screen: level-complete text, growing panel, stars, final score, next-level button.
class WinUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::WinUI")
    /// Seconds the victory panel takes to grow.
    float victoryPnlOpenDuration = 0.5f;
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::ui::AnimatedText> levelCompleteText;
    engine::Ref<engine::ui::Text> levelText;
    engine::Ref<engine::ui::Button> winButton;
    engine::Ref<engine::GameObject> victoryPnl;
    engine::Ref<StarManager> starManager;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Schedules the screen after the configured delay (VisualSettings.showWinUIAfter seconds).
    void ShowWinView();
    /// Opens the screen (designer command too).
    void ShowView();
    /// Next-level button: hides the screen at once and asks for the next level.
    void WinButtonClick();
    /// Star count for `current` of `total` entities: 3 above 0.99, 2 above 0.8, else 1.
    static int StarsFor(int current, int total);

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void OnLevelComplete();
    engine::SignalBus* _signalBus = nullptr;
    GameConfig* _gameConfig = nullptr;
    StorageManager* _storageManager = nullptr;
    engine::Ref<IFinalScoreUI> _finalScoreUI;
    engine::ui::UiEvent<>::Id _clickId = 0;
};

/// The lose screen, or an instant restart when the configuration asks for one.
class LoseUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::LoseUI")
    engine::Ref<engine::GameObject> losePnl;
    engine::Ref<engine::ui::UIView> view;
    engine::Ref<engine::ui::AnimatedText> levelCompleteText;
    engine::Ref<engine::ui::Button> loadNextButton;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Level-fail handler: restarts at once, or opens the screen after showLoseUIAfter seconds.
    void ShowViewAfter();
    /// Opens the screen (designer command too).
    void ShowView();
    /// Retry button: hides the screen at once and asks for the same level.
    void LoseButtonClick();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    GameConfig* _gameConfig = nullptr;
    StorageManager* _storageManager = nullptr;
    engine::ui::UiEvent<>::Id _clickId = 0;
};

/// A button that reloads the level directly through the level manager.
class RestartButton : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::RestartButton")
    void Inject(engine::DiContainer& c) override;
    /// Reloads the active level scene (no signal).
    void OnClick_Restart();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<LevelManager> _levelManager;
    engine::Ref<engine::ui::Button> _restartButton;
    engine::ui::UiEvent<>::Id _clickId = 0;
};

}  // namespace Tamsel
