/*
 * Runs the win and lose screens, the star row and the restart button. A level-complete or
 * level-fail signal schedules ShowView by name after a configured delay. The view then opens with
 * its button inactive, and the button comes back when the panel animation ends, on the win screen
 * after the score count too. Clicking it hides the view and fires the signal to load the next
 * level or the same one. The restart button skips the signals and calls the level manager
 * directly.
 */
#include "Tamsel/EndScreens.hpp"

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"
#include "engine/ui/ui_tweens.hpp"

namespace Tamsel {

// ---- StarManager and Star -----------------------------------------------------------------------

void StarManager::Inject(engine::DiContainer& c) {
    // The container fills a list of plain pointers, which are kept as Refs so that StarRoutine can
    // test each star before using it. Clearing first keeps a repeated injection from doubling the
    // row.
    std::vector<IStar*> found;
    c.ResolveAll<IStar>(found);
    _stars.clear();
    for (IStar* s : found) _stars.emplace_back(s);
}

// A request to an inactive or disabled row is dropped, not kept for later.
void StarManager::ShowStars(int stars, float starDuration) {
    if (!gameObject().ActiveInHierarchy() || !Enabled()) return;
    StartRoutine(StarRoutine(stars, starDuration));
}

// Starts the stars one after another, each when the one before has had its time to fill. Three
// stars at 0.5 s begin 0, 0.5 and 1 s into the routine.
engine::Routine StarManager::StarRoutine(int stars, float starDuration) {
    for (int i = 0; i < stars; ++i) {
        // A row with fewer stars than asked for fills what it has.
        if (i < static_cast<int>(_stars.size()))
            if (IStar* star = _stars[static_cast<std::size_t>(i)].Get())
                star->FillStar(starDuration, nullptr);
        co_await engine::WaitSeconds{starDuration};
    }
}

void Star::Fields(engine::FieldVisitor& v) {
    v.Field("starGap", starGap);
    v.Field("starFill", starFill);
}

void Star::Start() {
    if (starFill) starFill->fillAmount = 0.0f;
}

// The fill and the punch run side by side; the punch takes 0.5 s whatever timeToFill is. Without a
// fill image nothing happens and completeEvent is not called.
void Star::FillStar(float timeToFill, std::function<void()> completeEvent) {
    if (!starFill) return;
    engine::ui::DoFillAmount(*starFill, 1.0f, timeToFill).OnComplete([completeEvent] {
        if (completeEvent) completeEvent();
    });
    engine::DoPunchScale(starFill->transform(), glm::vec3(0.2f), 0.5f, 10, 1.0f);
}

// ---- WinUI --------------------------------------------------------------------------------------

void WinUI::Fields(engine::FieldVisitor& v) {
    v.Field("victoryPnlOpenDuration", victoryPnlOpenDuration);
    v.Field("view", view);
    v.Field("levelCompleteText", levelCompleteText);
    v.Field("levelText", levelText);
    v.Field("winButton", winButton);
    v.Field("victoryPnl", victoryPnl);
    v.Field("starManager", starManager);
}

void WinUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
    _storageManager = &c.Resolve<StorageManager>();
}

void WinUI::Awake() {
    // What the editor fills in when left empty.
    if (!view) view = GetComponent<engine::ui::UIView>();
    if (!winButton) winButton = GetComponentInChildren<engine::ui::Button>(true);
    // Invoke finds the method by this string, so it must match the one in ShowWinView.
    RegisterMethod("ShowView", [this] { ShowView(); });
}

void WinUI::Start() {
    _finalScoreUI = GetComponentInChildren<IFinalScoreUI>(false);
}

void WinUI::OnEnable() {
    // The id is kept because OnDisable needs it to remove this listener, otherwise each re-enable
    // would add another click.
    if (winButton) _clickId = winButton->onClick.AddListener([this] { WinButtonClick(); });
    if (_signalBus) _signalBus->Subscribe<LevelCompleteSignal, &WinUI::OnLevelComplete>(this);
}

void WinUI::OnDisable() {
    if (winButton) winButton->onClick.RemoveListener(_clickId);
    if (_signalBus) _signalBus->Unsubscribe<LevelCompleteSignal, &WinUI::OnLevelComplete>(this);
}

void WinUI::OnLevelComplete() {
    ShowWinView();
}

void WinUI::ShowWinView() {
    Invoke("ShowView", _gameConfig ? _gameConfig->visualSettings.showWinUIAfter : 0.0f);
}

// Rates the share collected, never below one star: 10 of 10 gives 3, 9 of 10 is 0.9 and gives 2, 7
// of 10 gives 1. A total of 0 is divided as 1, so 0 of 0 gives 1 star.
int WinUI::StarsFor(int current, int total) {
    const int denominator = total >= 1 ? total : 1;
    const float ratio = static_cast<float>(current) / static_cast<float>(denominator);
    if (ratio > 0.99f) return 3;
    if (ratio > 0.8f) return 2;
    return 1;
}

// Everything is reset before the view shows, then two sequences run at once: the stars fill while
// the panel grows, and the score count and the button follow the panel.
void WinUI::ShowView() {
    if (!_storageManager) return;
    if (winButton) winButton->gameObject().SetActive(false);
    if (levelText) levelText->text = "LEVEL " + std::to_string(_storageManager->CurrentLevel()) + " COMPLETE";
    // Activating the button doesn't restore its scale; a ScaleInOnEnable on it grows it back from
    // 0.
    if (winButton) winButton->transform().SetLocalScale(glm::vec3(0.0f));
    if (victoryPnl) victoryPnl->transform().SetLocalScale(glm::vec3(0.0f));
    // Zeroes the score panel while the view is still closed; its Show later counts up to these two
    // values.
    if (IFinalScoreUI* score = _finalScoreUI.Get())
        score->Prepare(_storageManager->CurrentEntity(), _storageManager->CurrentScore());
    if (view) view->Show();
    if (levelCompleteText) levelCompleteText->Play(0.0f);

    engine::Ref<WinUI> self(this);
    // Handed on through the panel tween and the score count, so it may run after this screen is
    // gone and tests both the screen and the button.
    auto activateButton = [self] {
        if (self && self->winButton) self->winButton->gameObject().SetActive(true);
    };
    if (victoryPnl) {
        engine::DoScale(victoryPnl->transform(), 1.0f, victoryPnlOpenDuration)
            .SetEase(engine::Ease::InCirc)
            .OnComplete([self, activateButton] {
                if (!self) return;
                // With a score panel the button waits for the score count to finish; without one
                // it appears as soon as the victory panel has grown.
                if (IFinalScoreUI* score = self->_finalScoreUI.Get())
                    score->Show(activateButton);
                else
                    activateButton();
            });
    } else {
        activateButton();
    }

    // 17 of 20 entities is 0.85, so two stars fill, the second starting 0.5 s after the first.
    if (starManager)
        starManager->ShowStars(StarsFor(_storageManager->CurrentEntity(), _storageManager->TotalEntities()),
                               0.5f);
}

void WinUI::WinButtonClick() {
    if (view) view->Hide(true);
    if (_signalBus) _signalBus->Fire(LevelLoadNextSignal{});
}

// ---- LoseUI -------------------------------------------------------------------------------------

void LoseUI::Fields(engine::FieldVisitor& v) {
    v.Field("losePnl", losePnl);
    v.Field("view", view);
    v.Field("levelCompleteText", levelCompleteText);
    v.Field("loadNextButton", loadNextButton);
}

void LoseUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
    _storageManager = &c.Resolve<StorageManager>();
}

// Unlike the win screen, what is found here replaces the designer's references, which stay only
// when the search finds nothing.
void LoseUI::Awake() {
    // The editor always refills these from the object and its children.
    if (auto* own = GetComponent<engine::ui::UIView>()) view = own;
    if (auto* button = GetComponentInChildren<engine::ui::Button>(true)) loadNextButton = button;
    RegisterMethod("ShowView", [this] { ShowView(); });
}

void LoseUI::OnEnable() {
    if (loadNextButton) _clickId = loadNextButton->onClick.AddListener([this] { LoseButtonClick(); });
    if (_signalBus) _signalBus->Subscribe<LevelFailSignal, &LoseUI::ShowViewAfter>(this);
}

void LoseUI::OnDisable() {
    if (loadNextButton) loadNextButton->onClick.RemoveListener(_clickId);
    if (_signalBus) _signalBus->Unsubscribe<LevelFailSignal, &LoseUI::ShowViewAfter>(this);
}

// With instantRestart on, the screen never opens: the level reloads through the same path as a
// click on the button.
void LoseUI::ShowViewAfter() {
    if (!_gameConfig) return;
    if (_gameConfig->gameSettings.instantRestart) {
        LoseButtonClick();
        return;
    }
    Invoke("ShowView", _gameConfig->visualSettings.showLoseUIAfter);
}

// The panel is shrunk and the button switched off before the view shows, so neither appears in its
// final state first. The button returns after the panel's 0.25 s growth, or at once without a
// panel.
void LoseUI::ShowView() {
    if (levelCompleteText && _storageManager)
        levelCompleteText->text = "LEVEL " + std::to_string(_storageManager->CurrentLevel()) + " FAIL";
    if (losePnl) losePnl->transform().SetLocalScale(glm::vec3(0.0f));
    if (loadNextButton) loadNextButton->gameObject().SetActive(false);
    if (levelCompleteText) levelCompleteText->Play(0.0f);
    engine::Ref<LoseUI> self(this);
    auto activateButton = [self] {
        if (self && self->loadNextButton) self->loadNextButton->gameObject().SetActive(true);
    };
    if (losePnl)
        engine::DoScale(losePnl->transform(), 1.0f, 0.25f)
            .SetEase(engine::Ease::InCirc)
            .OnComplete(activateButton);
    else
        activateButton();
    if (view) view->Show();
}

// Fires the signal for the same level, where the win button asks for the next one.
void LoseUI::LoseButtonClick() {
    if (view) view->Hide(true);
    if (_signalBus) _signalBus->Fire(LevelLoadSameSignal{});
}

// ---- RestartButton ------------------------------------------------------------------------------

void RestartButton::Inject(engine::DiContainer& c) {
    _levelManager = &c.Resolve<LevelManager>();
}

void RestartButton::Awake() {
    // Looked up in Awake because OnEnable needs it to add the click listener.
    _restartButton = GetComponent<engine::ui::Button>();
}

void RestartButton::OnEnable() {
    if (_restartButton) _clickId = _restartButton->onClick.AddListener([this] { OnClick_Restart(); });
}

void RestartButton::OnDisable() {
    if (_restartButton) _restartButton->onClick.RemoveListener(_clickId);
}

void RestartButton::OnClick_Restart() {
    if (_levelManager) _levelManager->LoadSame();
}

}  // namespace Tamsel
