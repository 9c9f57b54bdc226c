/*
 * Drives two coin displays: the end-of-level score panel, whose coins scatter and fly to a
 * counter, and the running currency counter, with coins that fly in from world positions. The
 * panel's coins are for show and store nothing, while a coin of the running counter adds its value
 * to the stored balance when it lands. Both end by firing CurrencyUpdateSignal, on which the
 * counter reads the balance from storage and counts up to it. Animation callbacks can outlive the
 * objects they touch, so they hold Refs and test them first.
 */
#include "Tamsel/CurrencyUI.hpp"

#include <algorithm>

#include "Tamsel/AudioManager.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"

namespace Tamsel {

namespace {
// Sets the counter icon to 1, swells it to 1.25 and back (0.2 s each way).
void PunchCounterIcon(engine::Transform* icon) {
    if (!icon) return;
    // Coins can land less than 0.4 s apart, so each punch starts from 1 whatever scale the last
    // one left.
    icon->SetLocalScale(glm::vec3(1.0f));
    engine::Ref<engine::Transform> ref(icon);
    engine::DoScale(*icon, 1.25f, 0.2f).OnComplete([ref] {
        if (ref) engine::DoScale(*ref, 1.0f, 0.2f);
    });
}
}  // namespace

// ---- FinalScoreUI -------------------------------------------------------------------------------

void FinalScoreUI::Fields(engine::FieldVisitor& v) {
    v.Field("scorePnlOpenDuration", scorePnlOpenDuration);
    v.Field("spreadFactor", spreadFactor);
    v.Field("entityText", entityText);
    v.Field("scoreText", scoreText);
    v.Field("currencyTransform", currencyTransform);
    v.Field("finalCurrencyTransform", finalCurrencyTransform);
    v.Field("currencyTemplate", currencyTemplate);
}

// The haptics and audio managers are optional, so Arrive tests them before use.
void FinalScoreUI::Inject(engine::DiContainer& c) {
    _utils = &c.Resolve<UIUtils>();
    _signalBus = &c.Resolve<engine::SignalBus>();
    _hapticsManager = c.TryResolve<HapticsManager>();
    _audioManager = c.TryResolve<AudioManager>();
}

void FinalScoreUI::SetEntityScore(int value) {
    _entityScore = value;
    if (entityText) entityText->text = "x" + std::to_string(value);
}

void FinalScoreUI::SetCurrentScore(int value) {
    _currentScore = value;
    if (scoreText) scoreText->text = std::to_string(value);
}

// Has to run before Show, which counts from the displayed values to the final ones stored here.
// Zeroing the labels and the scale keeps the last level's figures off the panel.
void FinalScoreUI::Prepare(int entityScore, int currentScore) {
    SetEntityScore(0);
    SetCurrentScore(0);
    _finalEntityScore = entityScore;
    _finalCurrentScore = currentScore;
    transform().SetLocalScale(glm::vec3(0.0f));
}

void FinalScoreUI::Show(std::function<void()> onComplete) {
    engine::Ref<FinalScoreUI> self(this);
    engine::DoScale(transform(), 1.0f, scorePnlOpenDuration).OnComplete([self, onComplete] {
        if (!self) return;
        FinalScoreUI* me = self.Get();
        // The plain pointer is enough inside the count callbacks, because the routines run on this
        // component and stop with it.
        me->StartRoutine(UIUtils::IncrementScore(
            me->EntityScore(), me->_finalEntityScore, 0.5f, [me](int v) { me->SetEntityScore(v); }, nullptr));
        me->StartRoutine(UIUtils::IncrementScore(
            me->CurrentScore(), me->_finalCurrentScore, 0.25f, [me](int v) { me->SetCurrentScore(v); },
            [me, onComplete] {
                // Called before the coins spawn, so the caller doesn't wait for their flight.
                if (onComplete) onComplete();
                me->CollectCoins(me->_finalCurrentScore, 10);
            }));
    });
    if (scoreText) scoreText->Play(0.0f);
}

// Spawns one coin per `scale` points, at most 20. With a scale of 10, a score of 57 gives 5 coins,
// 350 gives 20 instead of 35, and 9 gives none. A coin waits up to 0.5 s, scatters for 0.5 s and
// flies for 0.5 s, so it lands 1 to 1.5 s after spawning.
void FinalScoreUI::CollectCoins(int coins, int scale) {
    if (scale == 0) return;  // no coin count to derive; the score itself is already stored
    const int count = std::min(coins / scale, 20);
    if (count < 1 || !currencyTemplate.Valid()) return;
    const glm::vec3 spawn = currencyTransform ? currencyTransform->Position() : transform().Position();
    engine::Ref<FinalScoreUI> self(this);
    for (int i = 0; i < count; ++i) {
        engine::GameObject* coin =
            engine::Instantiate(currencyTemplate, spawn, glm::quat(1, 0, 0, 0), &transform());
        if (!coin) return;  // the template could not be loaded (an error line names it)
        const float dx = engine::Random::Range(-spreadFactor, spreadFactor);
        const float dy = engine::Random::Range(-spreadFactor, spreadFactor);
        const float delay = engine::Random::Range(0.0f, 0.5f);
        engine::Ref<engine::GameObject> coinRef(coin);
        engine::DoMove(coin->transform(), coin->transform().Position() + glm::vec3(dx, dy, 0.0f), 0.5f)
            .SetDelay(delay)
            .OnComplete([self, coinRef] {
                if (!self || !coinRef) return;
                // The counter's position is read when the second leg starts, not at spawn. Without
                // a counter the coin stays where it is but still arrives 0.5 s later, so it is
                // destroyed like the others.
                const glm::vec3 target = self->finalCurrencyTransform
                                             ? self->finalCurrencyTransform->Position()
                                             : coinRef->transform().Position();
                engine::DoMove(coinRef->transform(), target, 0.5f).OnComplete([self, coinRef] {
                    if (self && coinRef) self->Arrive(coinRef.Get());
                });
            });
    }
}

// Adds nothing to the balance: the signal only makes the currency counter catch up with what
// storage already holds.
void FinalScoreUI::Arrive(engine::GameObject* coin) {
    PunchCounterIcon(finalCurrencyTransform.Get());
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::Success);
    if (_audioManager) _audioManager->PlaySound(GameSound::Coin, Name());
    engine::Destroy(coin);
    if (_signalBus) _signalBus->Fire(CurrencyUpdateSignal{});
}

// ---- CurrencyUI ---------------------------------------------------------------------------------

void CurrencyUI::Fields(engine::FieldVisitor& v) {
    v.Field("currencyText", currencyText);
    v.Field("currencyView", currencyView);
    v.Field("currencyTemplate", currencyTemplate);
    v.Field("finalCurrencyTransform", finalCurrencyTransform);
}

void CurrencyUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
    _storageManager = &c.Resolve<StorageManager>();
    _utils = &c.Resolve<UIUtils>();
}

void CurrencyUI::Awake() {
    _camera = engine::Camera::Main();
}

// Changes only the number on display, shortened by MakeKmb, so 1500 reads "1.5K". The real balance
// stays in the storage manager.
void CurrencyUI::SetCurrency(int value) {
    _currency = value;
    if (currencyText) currencyText->text = UIUtils::MakeKmb(value);
}

void CurrencyUI::OnEnable() {
    // Inject sets the bus and the storage manager together, so this test also covers the refresh
    // below, which uses storage without a check.
    if (!_signalBus) return;
    // Signals fired while the counter was disabled were missed, so it first takes the stored
    // balance without counting.
    UpdateCurrencyInstant();
    _signalBus->Subscribe<CurrencyUpdateSignal, &CurrencyUI::UpdateCurrency>(this);
    _signalBus->Subscribe<LevelLoadSignal, &CurrencyUI::UpdateCurrencyInstant>(this);
    _signalBus->Subscribe<LevelStartSignal, &CurrencyUI::HideCurrency>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &CurrencyUI::ShowCurrency>(this);
    _signalBus->Subscribe<LevelFailSignal, &CurrencyUI::ShowCurrency>(this);
    _signalBus->Subscribe<CurrencyAddPopupSignal, &CurrencyUI::AddCurrencyPopup>(this);
}

void CurrencyUI::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<CurrencyUpdateSignal, &CurrencyUI::UpdateCurrency>(this);
    _signalBus->Unsubscribe<LevelLoadSignal, &CurrencyUI::UpdateCurrencyInstant>(this);
    _signalBus->Unsubscribe<LevelStartSignal, &CurrencyUI::HideCurrency>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &CurrencyUI::ShowCurrency>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &CurrencyUI::ShowCurrency>(this);
    _signalBus->Unsubscribe<CurrencyAddPopupSignal, &CurrencyUI::AddCurrencyPopup>(this);
}

// Pays all outstanding flights in one sum: coins worth 5 and 10 still in the air add 15.
void CurrencyUI::OnDestroy() {
    // A scene change cuts the flights short: the coins were picked up, so they still count.
    if (_coinsInFlight != 0 && _storageManager) AddToBalance(_coinsInFlight);
    _coinsInFlight = 0;
}

void CurrencyUI::UpdateCurrencyInstant() {
    if (currencyView) currencyView->Show();
    SetCurrency(_storageManager->Currency());
}

// Acts only when the counter is hidden during play. With showCurrencyUiInGame on, HideCurrency
// leaves the view alone, so there is nothing to bring back.
void CurrencyUI::ShowCurrency() {
    if (!_gameConfig->visualSettings.showCurrencyUiInGame && currencyView) currencyView->Show();
}

void CurrencyUI::HideCurrency() {
    if (!_gameConfig->visualSettings.showCurrencyUiInGame && currencyView) currencyView->Hide();
}

// Counts from the number on display to the stored balance over 0.1 s, so whoever fires the signal
// must store the new balance first.
void CurrencyUI::UpdateCurrency() {
    StartRoutine(UIUtils::IncrementScore(
        Currency(), _storageManager->Currency(), 0.1f, [this](int v) { SetCurrency(v); }, nullptr));
}

void CurrencyUI::AddToBalance(int value) {
    _storageManager->SetCurrency(_storageManager->Currency() + value);
}

// Every path adds the value and then fires the update signal. Only the timing differs: at once
// without a flight or when the coin can't be created, otherwise on landing.
void CurrencyUI::AddCurrencyPopup(const CurrencyAddPopupSignal& signal) {
    const VisualSettings& visual = _gameConfig->visualSettings;
    engine::Camera* camera = _camera.Get();
    // Without a flight (switched off, or nothing to fly with) the coins are stored at once.
    if (!visual.showCurrencyPopup || !camera || !currencyTemplate.Valid()) {
        AddToBalance(signal.CurrencyValue);
        _signalBus->Fire(CurrencyUpdateSignal{});
        return;
    }
    // The coin is placed by screen position, so the world point is projected and its depth
    // dropped.
    const glm::vec3 screen = camera->WorldToScreenPoint(signal.WorldPosition);
    engine::GameObject* coin = engine::Instantiate(currencyTemplate, glm::vec3(screen.x, screen.y, 0.0f),
                                                   glm::quat(1, 0, 0, 0), &transform());
    if (!coin) {
        AddToBalance(signal.CurrencyValue);
        _signalBus->Fire(CurrencyUpdateSignal{});
        return;
    }
    const glm::vec3 target =
        finalCurrencyTransform ? finalCurrencyTransform->Position() : coin->transform().Position();
    engine::Ref<CurrencyUI> self(this);
    engine::Ref<engine::GameObject> coinRef(coin);
    const int value = signal.CurrencyValue;
    // Counted before the move starts, so that OnDestroy can still pay a coin whose flight is cut
    // short.
    _coinsInFlight += value;
    engine::DoMove(coin->transform(), target, visual.currencyMoveTime)
        .SetEase(visual.currencyPopupEase)
        .OnComplete([self, coinRef, value] {
            // If the counter is gone, OnDestroy has already paid this value, and adding it here
            // would count it twice.
            if (!self) return;
            // The value leaves the in-flight sum as it enters the balance, even if the coin object
            // has already gone.
            self->_coinsInFlight -= value;
            self->AddToBalance(value);
            PunchCounterIcon(self->finalCurrencyTransform.Get());
            if (coinRef) engine::Destroy(coinRef.Get());
            self->_signalBus->Fire(CurrencyUpdateSignal{});
        });
}

}  // namespace Tamsel
