/*
 * Turns format strings into label texts and runs the screens shown before, during and after a
 * level. The screens share a base that takes a fresh snapshot of the session and the progress
 * store for each label it writes, so changed numbers appear at the next refresh. Pressing start
 * fires LevelStartSignal, which hides the pre-game screen and shows the HUD; completion or failure
 * then leads to an end screen, whose button asks for the next level or the same one. Each screen
 * subscribes in OnEnable and unsubscribes in OnDisable, so the bus must be injected before it is
 * enabled.
 */
#include "Tamsel/TemplateUI.hpp"

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/TemplateLevels.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Tamsel {

// Makes one pass over the format, so braces inside an inserted game name or reason are not
// expanded again. "Level {level}/{levels}" with level 2 of 5 gives "Level 2/5". An unknown key is
// copied with its braces, which makes a misspelt one visible on screen.
std::string FormatTemplateText(const std::string& format, const TemplateTextValues& v) {
    std::string out;
    out.reserve(format.size() + 8);
    for (std::size_t i = 0; i < format.size();) {
        // An opening brace with no closing one after it counts as plain text. Otherwise the first
        // closing brace ends the key, so "{a{level}" is read as the single unknown key "a{level"
        // and copied unchanged.
        const std::size_t close = format[i] == '{' ? format.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += format[i++];
            continue;
        }
        const std::string key = format.substr(i + 1, close - i - 1);
        // Stays null for the text keys and for unknown ones, which are told apart further down.
        const int* number = key == "level"        ? &v.level
                            : key == "levels"     ? &v.levels
                            : key == "eliminated" ? &v.eliminated
                            : key == "total"      ? &v.total
                            : key == "score"      ? &v.score
                            : key == "moves"      ? &v.moves
                            : key == "limit"      ? &v.limit
                                                  : nullptr;
        // Derived here because no source stores it: 10 in total with 3 eliminated leaves 7.
        int left = v.total - v.eliminated;
        if (key == "left") number = &left;
        if (number)
            out += std::to_string(*number);
        else if (key == "game")
            out += v.game;
        else if (key == "reason")
            out += v.reason;
        else
            out.append(format, i, close - i + 1);
        i = close + 1;
    }
    return out;
}

// ---- TemplateScreen ----

void TemplateScreen::Inject(engine::DiContainer& c) {
    _signalBus = c.TryResolve<engine::SignalBus>();
    _storageManager = c.TryResolve<StorageManager>();
    _gameConfig = c.TryResolve<GameConfig>();
    _session = c.TryResolve<TemplateSession>();
}

// A source that was not injected leaves its fields at the defaults of the struct, so a screen can
// still be shown without a session or a store.
TemplateTextValues TemplateScreen::Values() const {
    TemplateTextValues v;
    if (_session) {
        v.game = _session->game;
        v.reason = _session->reason;
        v.level = _session->level;
        v.levels = _session->levelCount;
        v.moves = _session->moves;
        v.limit = _session->movesLimit;
    }
    if (_storageManager) {
        v.eliminated = _storageManager->CurrentEntity();
        v.total = _storageManager->TotalEntities();
        v.score = _storageManager->CurrentScore();
    }
    return v;
}

void TemplateScreen::SetText(engine::ui::Text* label, const std::string& format) const {
    // A null label is skipped, which makes each label of a screen optional.
    if (label) label->text = FormatTemplateText(format, Values());
}

// ---- TemplateHUD ----

void TemplateHUD::Fields(engine::FieldVisitor& v) {
    v.Field("gameView", gameView);
    v.Field("levelText", levelText);
    v.Field("levelFormat", levelFormat);
    v.Field("progressor", progressor);
    v.Field("counterText", counterText);
    v.Field("counterFormat", counterFormat);
    v.Field("counterImg", counterImg);
    v.Field("movesText", movesText);
    v.Field("movesFormat", movesFormat);
    v.Field("scoreText", scoreText);
}

void TemplateHUD::Start() {
    // Takes over the count already stored, so that the first CounterUpdate pulses for a new
    // elimination and not for older ones.
    _shownEntity = _storageManager ? _storageManager->CurrentEntity() : 0;
    Refresh();
}

void TemplateHUD::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<ProgressUpdateSignal, &TemplateHUD::Progress>(this);
    _signalBus->Subscribe<LevelStartSignal, &TemplateHUD::ShowUI>(this);
    // LevelFailSignal has no handler here, so the HUD stays up when a level is lost.
    _signalBus->Subscribe<LevelCompleteSignal, &TemplateHUD::HideUI>(this);
    _signalBus->Subscribe<ScoreUpdateSignal, &TemplateHUD::Refresh>(this);
    _signalBus->Subscribe<EntityUpdateSignal, &TemplateHUD::CounterUpdate>(this);
    // Refresh takes the move numbers from the session, not from the signal, so the sender must
    // update the session before it fires.
    _signalBus->Subscribe<MovesUpdateSignal, &TemplateHUD::Refresh>(this);
}

void TemplateHUD::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<ProgressUpdateSignal, &TemplateHUD::Progress>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &TemplateHUD::ShowUI>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &TemplateHUD::HideUI>(this);
    _signalBus->Unsubscribe<ScoreUpdateSignal, &TemplateHUD::Refresh>(this);
    _signalBus->Unsubscribe<EntityUpdateSignal, &TemplateHUD::CounterUpdate>(this);
    _signalBus->Unsubscribe<MovesUpdateSignal, &TemplateHUD::Refresh>(this);
}

// Rewrites all the labels whichever signal arrived, since one format may mix values from several
// sources. The score label has a fixed format.
void TemplateHUD::Refresh() {
    SetText(levelText.Get(), levelFormat);
    SetText(counterText.Get(), counterFormat);
    SetText(movesText.Get(), movesFormat);
    SetText(scoreText.Get(), "{score}");
}

void TemplateHUD::ShowUI() {
    // Clears what the bar still shows from before the start; ProgressUpdateSignal moves it from
    // here on.
    if (progressor) progressor->SetValue(0.0f);
    Refresh();
    if (gameView) gameView->Show();
}

void TemplateHUD::HideUI() {
    if (gameView) gameView->Hide();
}

void TemplateHUD::Progress(const ProgressUpdateSignal& signal) {
    if (progressor) progressor->SetValue(signal.Progress);
}

void TemplateHUD::CounterUpdate() {
    const int stored = _storageManager ? _storageManager->CurrentEntity() : 0;
    // Pulses when the count rises; a fall or a reset just changes the text. The two yoyo loops
    // grow the image to 1.4 and bring it back, 0.15 s each way.
    if (stored > _shownEntity && counterImg)
        engine::DoScale(counterImg->transform(), 1.4f, 0.15f)
            .SetLoops(2, engine::LoopType::Yoyo)
            .SetEase(engine::Ease::OutQuad);
    // Stored after a fall too, so going from 3 to 0 and then to 1 pulses again at 1.
    _shownEntity = stored;
    Refresh();
}

// ---- TemplatePreGameUI ----

void TemplatePreGameUI::Fields(engine::FieldVisitor& v) {
    v.Field("view", view);
    v.Field("levelText", levelText);
    v.Field("levelFormat", levelFormat);
    v.Field("startButton", startButton);
}

void TemplatePreGameUI::Start() {
    SetText(levelText.Get(), levelFormat);
}

void TemplatePreGameUI::OnEnable() {
    // The id is kept because OnDisable needs it to remove this very listener; without that, each
    // new enabling would add another one.
    if (startButton) _clickId = startButton->onClick.AddListener([this] { StartGame(); });
    if (_signalBus) _signalBus->Subscribe<LevelStartSignal, &TemplatePreGameUI::LevelStarted>(this);
}

void TemplatePreGameUI::OnDisable() {
    if (startButton) startButton->onClick.RemoveListener(_clickId);
    if (_signalBus) _signalBus->Unsubscribe<LevelStartSignal, &TemplatePreGameUI::LevelStarted>(this);
}

// Fire calls LevelStarted before it returns, so the flag is set by then and a second press does
// nothing. The Hide that follows matters when there is no bus: the view still closes, though no
// level start is announced.
void TemplatePreGameUI::StartGame() {
    if (_levelStarted) return;
    if (_signalBus) _signalBus->Fire(LevelStartSignal{});  // runs LevelStarted, which sets the flag
    if (view) view->Hide();
}

// Also covers a start that was fired by something other than this button, and leaves the button
// without effect afterwards.
void TemplatePreGameUI::LevelStarted() {
    if (_levelStarted) return;
    _levelStarted = true;
    if (view) view->Hide();
}

// ---- TemplateEndUI ----

void TemplateEndUI::Fields(engine::FieldVisitor& v) {
    v.Field("win", win);
    v.Field("view", view);
    v.Field("panel", panel);
    v.Field("titleText", titleText);
    v.Field("levelText", levelText);
    v.Field("levelFormat", levelFormat);
    v.Field("detailText", detailText);
    v.Field("detailFormat", detailFormat);
    v.Field("reasonText", reasonText);
    v.Field("reasonFormat", reasonFormat);
    v.Field("button", button);
}

void TemplateEndUI::Awake() {
    // A view set in the scene wins; otherwise the one on the same object is used.
    if (!view) view = GetComponent<engine::ui::UIView>();
    // Must carry the same name as the Invoke in LevelEnded, which finds the method by that string.
    RegisterMethod("ShowView", [this] { ShowView(); });
}

void TemplateEndUI::OnEnable() {
    if (button) _clickId = button->onClick.AddListener([this] { ButtonClick(); });
    if (!_signalBus) return;
    // One class serves as both the win and the lose screen, and this flag decides which ending it
    // waits for.
    if (win)
        _signalBus->Subscribe<LevelCompleteSignal, &TemplateEndUI::LevelEnded>(this);
    else
        _signalBus->Subscribe<LevelFailSignal, &TemplateEndUI::LevelEnded>(this);
}

void TemplateEndUI::OnDisable() {
    if (button) button->onClick.RemoveListener(_clickId);
    if (!_signalBus) return;
    // Drops both signals whatever win says now, so a flag changed while enabled leaves no
    // subscription behind. Unsubscribe therefore has to accept one that was never made.
    _signalBus->Unsubscribe<LevelCompleteSignal, &TemplateEndUI::LevelEnded>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &TemplateEndUI::LevelEnded>(this);
}

void TemplateEndUI::LevelEnded() {
    // Skips the screen entirely: the click handler fires LevelLoadSameSignal at once. A win is not
    // affected by this setting.
    if (!win && _gameConfig && _gameConfig->gameSettings.instantRestart) {
        ButtonClick();
        return;
    }
    const float delay = !_gameConfig ? 0.0f
                        : win        ? _gameConfig->visualSettings.showWinUIAfter
                                     : _gameConfig->visualSettings.showLoseUIAfter;
    Invoke("ShowView", delay);
}

// Texts are read now and not when the level ended, so eliminations during the delay are included.
// The button is switched off and the panel shrunk to nothing before the view shows; otherwise the
// full-size panel could be seen before it starts to grow.
void TemplateEndUI::ShowView() {
    SetText(levelText.Get(), levelFormat);
    SetText(detailText.Get(), detailFormat);
    SetText(reasonText.Get(), reasonFormat);
    if (button) button->gameObject().SetActive(false);
    if (panel) panel->transform().SetLocalScale(glm::vec3(0.0f));
    if (view) view->Show();
    if (titleText) titleText->Play(0.0f);
    // The tween's callback may run after a scene load has destroyed this screen. The handle lets
    // it notice that, where a captured this would dangle.
    engine::Ref<TemplateEndUI> self(this);
    auto activateButton = [self] {
        if (self && self->button) self->button->gameObject().SetActive(true);
    };
    // With a panel the button appears after the 0.3 s growth, so it cannot be clicked while
    // moving. Without one there is nothing to wait for.
    if (panel)
        engine::DoScale(panel->transform(), 1.0f, 0.3f)
            .SetEase(engine::Ease::InCirc)
            .OnComplete(activateButton);
    else
        activateButton();
}

// Hides first, because the signal leads to a scene load. TemplateLevelLoader answers the "next"
// signal and TemplateLevelManager the "same" one.
void TemplateEndUI::ButtonClick() {
    if (view) view->Hide(true);
    if (!_signalBus) return;
    if (win)
        _signalBus->Fire(LevelLoadNextSignal{});
    else
        _signalBus->Fire(LevelLoadSameSignal{});
}

void RegisterTemplateUITypes() {
    engine::ComponentRegistry::Register<TemplateHUD>("Tamsel::TemplateHUD");
    engine::ComponentRegistry::Register<TemplatePreGameUI>("Tamsel::TemplatePreGameUI");
    engine::ComponentRegistry::Register<TemplateEndUI>("Tamsel::TemplateEndUI");
}

}  // namespace Tamsel
