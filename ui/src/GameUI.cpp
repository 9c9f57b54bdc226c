/*
 * Connects the in-level display, the pre-level screen, the tutorial, the countdown and the
 * held-key counter to the signal bus, so that game events turn into text, visibility and tween
 * changes. Inject fills the service pointers, OnEnable subscribes handlers and OnDisable removes
 * the same pairs of signal and method. The score and entity handlers receive no numbers and read
 * the current values from StorageManager, while progress, message and key signals bring their own
 * value. GlobalUI stands apart: it takes no signals and overwrites the font of the labels it
 * finds.
 */
#include "Tamsel/GameUI.hpp"

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Tamsel {

// ---- GameUI -------------------------------------------------------------------------------------

void GameUI::Fields(engine::FieldVisitor& v) {
    v.Field("currentLevel", currentLevel);
    v.Field("nextLevel", nextLevel);
    v.Field("progressor", progressor);
    v.Field("gameView", gameView);
    v.Field("scoreText", scoreText);
    v.Field("entityImg", entityImg);
    v.Field("entityText", entityText);
    v.Field("entityTickImg", entityTickImg);
}

void GameUI::Inject(engine::DiContainer& c) {
    _storageManager = &c.Resolve<StorageManager>();
    _signalBus = &c.Resolve<engine::SignalBus>();
    _utils = &c.Resolve<UIUtils>();
}

// ScoreUpdate passes this as the callback of its counting routine, so the label can run through
// intermediate numbers. The value is kept even when no label is assigned.
void GameUI::SetScore(int value) {
    _score = value;
    if (scoreText) scoreText->text = std::to_string(value);
}

// Writes the count as "value/total", so 3 of 5 reads "3/5". At 5 of 5 the text is switched off and
// the tick image takes its place. Without a storage manager the total counts as 0.
void GameUI::SetEntity(int value) {
    _entity = value;
    const int total = _storageManager ? _storageManager->TotalEntities() : 0;
    if (entityText) entityText->text = std::to_string(value) + "/" + std::to_string(total);
    if (value == total) {
        if (entityText) entityText->SetEnabled(false);
        if (entityTickImg) entityTickImg->SetEnabled(true);
    }
}

void GameUI::Start() {
    // The tick stays hidden until SetEntity finds the count equal to the total.
    if (entityTickImg) entityTickImg->SetEnabled(false);
}

void GameUI::OnEnable() {
    // Inject has to run before the component is enabled, otherwise this enable subscribes nothing.
    if (!_signalBus) return;
    _signalBus->Subscribe<ProgressUpdateSignal, &GameUI::StatusUpdate>(this);
    _signalBus->Subscribe<LevelStartSignal, &GameUI::ShowUI>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &GameUI::HideUI>(this);
    _signalBus->Subscribe<ScoreUpdateSignal, &GameUI::ScoreUpdate>(this);
    _signalBus->Subscribe<EntityUpdateSignal, &GameUI::EntityUpdate>(this);
}

void GameUI::OnDisable() {
    if (!_signalBus) return;
    // Each pair must name the same signal and method as in OnEnable. A subscription added there
    // needs its counterpart here, or it would outlast the disable.
    _signalBus->Unsubscribe<ProgressUpdateSignal, &GameUI::StatusUpdate>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &GameUI::ShowUI>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &GameUI::HideUI>(this);
    _signalBus->Unsubscribe<ScoreUpdateSignal, &GameUI::ScoreUpdate>(this);
    _signalBus->Unsubscribe<EntityUpdateSignal, &GameUI::EntityUpdate>(this);
}

void GameUI::ShowUI() {
    if (progressor) progressor->SetValue(0.0f);
    // The storage pointer needs no check in the signal handlers: Inject sets it before the bus,
    // and without a bus nothing is subscribed. At level 4 the two labels read "4" and "5".
    const int level = _storageManager->CurrentLevel();
    if (currentLevel) currentLevel->text = std::to_string(level);
    if (nextLevel) nextLevel->text = std::to_string(level + 1);
    if (gameView) gameView->Show();
    // Resets the stored count and not the label, which is redrawn by EntityUpdate.
    _storageManager->SetCurrentEntity(0);
}

void GameUI::HideUI() {
    if (gameView) gameView->Hide();
}

void GameUI::StatusUpdate(const ProgressUpdateSignal& signal) {
    if (progressor) progressor->SetValue(signal.Progress);
}

void GameUI::ScoreUpdate() {
    // Counts up from the score shown so far to the stored one instead of jumping. The lambda
    // captures this, so the routine must not outlive the component.
    StartRoutine(UIUtils::IncrementScore(
        Score(), _storageManager->CurrentScore(), 0.25f, [this](int v) { SetScore(v); }, nullptr));
}

void GameUI::EntityUpdate() {
    const int stored = _storageManager->CurrentEntity();
    // The comparison has to come before SetEntity, which overwrites the old count. Going from 2 to
    // 3 pulses the image to double scale and back, while a drop to 0 changes the text alone.
    if (Entity() < stored && entityImg)
        engine::DoScale(entityImg->transform(), 2.0f, 0.25f)
            .SetLoops(2, engine::LoopType::Yoyo)
            .SetEase(engine::Ease::InCirc);
    SetEntity(stored);
}

// ---- PreGameUI ----------------------------------------------------------------------------------

void PreGameUI::Fields(engine::FieldVisitor& v) {
    v.Field("view", view);
    v.Field("levelText", levelText);
    v.Field("startButton", startButton);
}

void PreGameUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _storageManager = &c.Resolve<StorageManager>();
}

void PreGameUI::OnEnable() {
    // The label is filled here as well as on LevelLoadSignal, because a level may have loaded
    // while this screen was not listening.
    SetPreGameUI();
    // Attached before the bus check, so the button works without a bus too. The id is kept because
    // OnDisable needs it to remove this listener.
    if (startButton) _clickId = startButton->onClick.AddListener([this] { StartGame(); });
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelLoadSignal, &PreGameUI::SetPreGameUI>(this);
    _signalBus->Subscribe<LevelStartSignal, &PreGameUI::Debug_StartGame>(this);
}

void PreGameUI::OnDisable() {
    if (startButton) startButton->onClick.RemoveListener(_clickId);
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelLoadSignal, &PreGameUI::SetPreGameUI>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &PreGameUI::Debug_StartGame>(this);
}

void PreGameUI::SetPreGameUI() {
    if (levelText && _storageManager)
        levelText->text = "LEVEL " + std::to_string(_storageManager->CurrentLevel());
}

void PreGameUI::StartGame() {
    if (_levelStarted) return;
    // Firing runs Debug_StartGame at once, which sets the flag.
    if (_signalBus) _signalBus->Fire(LevelStartSignal{});
    // Matters when there is no bus: Debug_StartGame is then not reached through the signal, and
    // this call is what hides the screen.
    if (view) view->Hide();
}

// Handles LevelStartSignal whoever fires it. A level started without the button therefore also
// hides this screen, and later clicks on the start button are ignored.
void PreGameUI::Debug_StartGame() {
    if (_levelStarted) return;
    if (view) view->Hide();
    _levelStarted = true;
}

// ---- TutorialUI ---------------------------------------------------------------------------------

void TutorialUI::Inject(engine::DiContainer& c) {
    m_signalBus = &c.Resolve<engine::SignalBus>();
}

void TutorialUI::Awake() {
    // An assigned view wins; the one on the same object is a fallback.
    if (!view) view = GetComponent<engine::ui::UIView>();
}

void TutorialUI::OnEnable() {
    if (m_signalBus) m_signalBus->Subscribe<LevelStartSignal, &TutorialUI::OnLevelStart>(this);
}

void TutorialUI::OnDisable() {
    if (m_signalBus) m_signalBus->Unsubscribe<LevelStartSignal, &TutorialUI::OnLevelStart>(this);
}

void TutorialUI::OnLevelStart() {
    if (view) view->Hide();
}

// ---- CountdownUI --------------------------------------------------------------------------------

void CountdownUI::Fields(engine::FieldVisitor& v) {
    v.Field("statusView", statusView);
    v.Field("statusText", statusText);
}

void CountdownUI::Inject(engine::DiContainer& c) {
    m_signalBus = &c.Resolve<engine::SignalBus>();
    m_gameConfig = &c.Resolve<GameConfig>();
}

void CountdownUI::OnEnable() {
    if (m_signalBus) m_signalBus->Subscribe<GameMessageSignal, &CountdownUI::ShowCount>(this);
}

void CountdownUI::OnDisable() {
    if (m_signalBus) m_signalBus->Unsubscribe<GameMessageSignal, &CountdownUI::ShowCount>(this);
}

// GameMessageUI listens to the same signal, so one message can reach both displays. In video test
// mode the view's whole object is deactivated and the text is left unchanged.
void CountdownUI::ShowCount(const GameMessageSignal& signal) {
    if (!statusView) return;
    if (m_gameConfig && m_gameConfig->gameSettings.videoTest) {
        statusView->gameObject().SetActive(false);
        return;
    }
    if (statusText) statusText->text = signal.Message;
    // Hidden at once and shown again, so the show animation restarts for every message.
    statusView->Hide(true);
    statusView->Show();
}

// ---- GlobalUI -----------------------------------------------------------------------------------

void GlobalUI::SetFont(const std::string& fontAsset) {
    std::vector<engine::ui::Text*> labels;
    engine::SceneManager::FindObjectsOfType(labels, true);
    // Labels created after this call keep their own font until the method is called again.
    for (auto* label : labels) label->font = fontAsset;
}

// ---- HeldKeysUI ---------------------------------------------------------------------------------

void HeldKeysUI::Fields(engine::FieldVisitor& v) {
    v.Field("keyImage", keyImage);
    v.Field("countText", countText);
}

void HeldKeysUI::Inject(engine::DiContainer& c) {
    // The bus is optional here, unlike in the other components: without one the counter still
    // draws its own count.
    _signalBus = c.TryResolve<engine::SignalBus>();
}

void HeldKeysUI::Start() {
    // Brings the image and label in line with the starting count before any signal arrives.
    Show(_count);
}

void HeldKeysUI::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<KeysUpdateSignal, &HeldKeysUI::KeysUpdate>(this);
}

void HeldKeysUI::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<KeysUpdateSignal, &HeldKeysUI::KeysUpdate>(this);
}

void HeldKeysUI::KeysUpdate(const KeysUpdateSignal& s) {
    // Taken before Show replaces the old count. Going from 1 to 2 keys pulses the image, going
    // from 2 to 1 only redraws it.
    const bool more = s.Count > _count;
    Show(s.Count);
    if (more && keyImage)
        engine::DoScale(keyImage->transform(), 1.5f, 0.15f)
            .SetLoops(2, engine::LoopType::Yoyo)
            .SetEase(engine::Ease::OutQuad);
}

// Negative counts are stored as 0. The image appears from one key and the number from two: 0 shows
// neither, 1 shows the image alone, and 3 shows the image with "x3".
void HeldKeysUI::Show(int count) {
    _count = count < 0 ? 0 : count;
    if (keyImage) keyImage->SetEnabled(_count > 0);
    if (countText) {
        countText->SetEnabled(_count > 1);
        countText->text = "x" + std::to_string(_count);
    }
}

}  // namespace Tamsel
