/*
 * Fans the gameplay signals out to haptics, sounds, particles and feedback players. Inject
 * supplies the bus and the two fronts, OnEnable subscribes the handlers and OnDisable removes the
 * same list, so a signal added to one needs its line in the other. A ghost's capture spans two
 * handlers: the start begins a loop keyed on the ghost's address, and the completion stops it by
 * that key. EffectsManager works apart from this and plays the win particles on
 * LevelCompleteSignal.
 */
#include "Tamsel/FeedbackManager.hpp"

#include "Tamsel/AudioManager.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "Wispfall/Ghost.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

using engine::HapticType;

// ---- FeedbackManager ----------------------------------------------------------------------------

void FeedbackManager::Fields(engine::FieldVisitor& v) {
    v.Field("crossedWinFb", crossedWinFb);
    v.Field("currencyEffect", currencyEffect);
    v.Field("ghostCapturedEffect", ghostCapturedEffect);
    v.Field("ghostCaptureStartFeedback", ghostCaptureStartFeedback);
    v.Field("ghostCapturedFeedback", ghostCapturedFeedback);
    v.Field("playerSpottedFeedback", playerSpottedFeedback);
    v.Field("praises", praises);
}

void FeedbackManager::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _hapticsManager = &c.Resolve<HapticsManager>();
    // Sound is the one dependency that may be absent, so each use of _audioManager is tested
    // first. The haptics front is required, and the handlers use it without a test.
    _audioManager = c.TryResolve<AudioManager>();
    _confettiTag.Reset(&c.Resolve<ConfettiTag>());
}

void FeedbackManager::Start() {
    // The particle system is looked for on the marker's own object. With none there _confetti
    // stays empty and LevelComplete leaves out the burst.
    if (_confettiTag) _confetti.Reset(_confettiTag->gameObject().GetComponent<engine::ParticleSystem>());
    // The loop runs on across levels; a level that starts while it plays leaves it alone.
    if (_audioManager) _audioManager->StartMusic();
}

void FeedbackManager::OnEnable() {
    if (!_signalBus || !_hapticsManager) return;  // injection failed; the container has logged why
    _signalBus->Subscribe<LevelCompleteSignal, &FeedbackManager::LevelComplete>(this);
    _signalBus->Subscribe<LevelFailSignal, &FeedbackManager::LevelFail>(this);
    _signalBus->Subscribe<CurrencyAddPopupSignal, &FeedbackManager::CurrencyAdd>(this);
    _signalBus->Subscribe<CrossedWinSignal, &FeedbackManager::CrossedWin>(this);
    // The listener is a lambda, so the returned id is the only means of removing it. It captures
    // this, so it has to be gone before the component is.
    _messageListener =
        engine::ui::MessageChannel::Subscribe([this](const engine::ui::UIMessage& m) { OnMessage(m); });
    _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &FeedbackManager::OnGhostCaptureStart>(this);
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &FeedbackManager::OnGhostCaptured>(this);
    _signalBus->Subscribe<GameSignals::GhostCapturingSignal, &FeedbackManager::OnGhostCapturing>(this);
    _signalBus->Subscribe<GameSignals::PlayerDetectedSignal, &FeedbackManager::OnPlayerSpotted>(this);
    // A sound only: the gate opening plays no haptic or effect of its own.
    _signalBus->Subscribe<GameSignals::AllGhostsCapturedSignal, &FeedbackManager::OnAllGhostsCaptured>(this);
}

void FeedbackManager::OnDisable() {
    // The same test as in OnEnable: if that returned early, nothing was subscribed and there is
    // nothing to undo.
    if (!_signalBus || !_hapticsManager) return;
    _signalBus->Unsubscribe<LevelCompleteSignal, &FeedbackManager::LevelComplete>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &FeedbackManager::LevelFail>(this);
    _signalBus->Unsubscribe<CurrencyAddPopupSignal, &FeedbackManager::CurrencyAdd>(this);
    _signalBus->Unsubscribe<CrossedWinSignal, &FeedbackManager::CrossedWin>(this);
    // Id 0 stands for no listener, and resetting to it keeps a second disable from removing the
    // same id again.
    if (_messageListener != 0) engine::ui::MessageChannel::Unsubscribe(_messageListener);
    _messageListener = 0;
    _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &FeedbackManager::OnGhostCaptureStart>(
        this);
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &FeedbackManager::OnGhostCaptured>(this);
    _signalBus->Unsubscribe<GameSignals::GhostCapturingSignal, &FeedbackManager::OnGhostCapturing>(this);
    _signalBus->Unsubscribe<GameSignals::PlayerDetectedSignal, &FeedbackManager::OnPlayerSpotted>(this);
    _signalBus->Unsubscribe<GameSignals::AllGhostsCapturedSignal, &FeedbackManager::OnAllGhostsCaptured>(
        this);
    // A capture cut short by the scene going away must not hum on in the next one.
    if (_audioManager) _audioManager->StopLoops();
}

void FeedbackManager::LevelComplete() {
    if (_confetti) _confetti->Play(true);
    _hapticsManager->PlayHaptic(HapticType::Success);
    if (_audioManager) {
        // The loops end before the jingle starts, so no capture hum runs on beneath it.
        _audioManager->StopLoops();
        _audioManager->PlayJingle(GameSound::Win);
    }
}

void FeedbackManager::LevelFail() {
    // This stands outside the _failHeard test, so a repeated failure is still felt though no
    // longer heard.
    _hapticsManager->PlayHaptic(HapticType::HeavyImpact);
    // Every ghost that reaches the player fails the level again; the catch and the jingle are
    // heard once.
    if (_audioManager && !_failHeard) {
        // Nothing here lowers the flag again, so it holds for the life of this component and a new
        // level needs a new one.
        _failHeard = true;
        _audioManager->StopLoops();
        _audioManager->PlaySound(GameSound::Caught, Name());
        // The delay puts the jingle after the start of the catch sound, which is played at once.
        _audioManager->PlayJingle(GameSound::Lose, AudioManager::kLoseJingleDelay);
    }
}

void FeedbackManager::CurrencyAdd(const CurrencyAddPopupSignal& signal) {
    // glm takes w first, so (1, 0, 0, 0) is the identity rotation and the effect is placed
    // unrotated. The haptic and the sound below do not depend on a template being set.
    if (currencyEffect.Valid())
        engine::Instantiate(currencyEffect, signal.WorldPosition, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    _hapticsManager->PlayHaptic(HapticType::MediumImpact);
    if (_audioManager) _audioManager->PlaySound(GameSound::Gem, Name());
}

void FeedbackManager::CrossedWin() {
    if (crossedWinFb) crossedWinFb->Play();
}

void FeedbackManager::OnMessage(const engine::ui::UIMessage& message) {
    // Messages without a source are passed over, so they give no haptic.
    if (message.source) _hapticsManager->PlayHaptic(HapticType::Success);
}

void FeedbackManager::OnGhostCaptureStart(const GameSignals::GhostCaptureStartSignal& signal) {
    if (ghostCaptureStartFeedback) ghostCaptureStartFeedback->Play();
    _hapticsManager->PlayHaptic(HapticType::HeavyImpact);
    if (_audioManager) {
        // A null ghost still gets the start sound, under the name "Ghost", but its loop key is 0,
        // which StartLoop refuses, so no hum begins.
        const std::string_view ghost = signal.Ghost ? std::string_view(signal.Ghost->Name()) : "Ghost";
        _audioManager->PlaySound(GameSound::CaptureStart, ghost);
        // One loop for the whole flight, keyed on the ghost so two captures hum separately.
        _audioManager->StartLoop(GameSound::CaptureLoop, reinterpret_cast<std::uintptr_t>(signal.Ghost),
                                 ghost);
    }
}

void FeedbackManager::OnAllGhostsCaptured() {
    // The roster empties inside the last capture's completion: let its chime sound first.
    if (_audioManager) _audioManager->PlaySound(GameSound::GateOpen, Name(), kGateOpenDelay);
}

void FeedbackManager::OnGhostCapturing() {
    // This handler gives only the pulse; the sound of the flight is the loop that
    // OnGhostCaptureStart began.
    _hapticsManager->PlayHaptic(HapticType::MediumImpact);
}

void FeedbackManager::OnPlayerSpotted() {
    // No haptic of its own: the haptic table of the game's events stays as it is.
    if (playerSpottedFeedback) playerSpottedFeedback->Play();
    if (_audioManager) _audioManager->PlaySound(GameSound::Spotted, Name());
}

void FeedbackManager::OnGhostCaptured(const GameSignals::GhostCaptureCompleteSignal& signal) {
    if (_audioManager) {
        // The key must be formed exactly as in OnGhostCaptureStart, or the hum would go on after
        // the capture. Other ghosts still in flight keep their own loops.
        _audioManager->StopLoop(reinterpret_cast<std::uintptr_t>(signal.Ghost));
        _audioManager->PlaySound(GameSound::CaptureComplete,
                                 signal.Ghost ? std::string_view(signal.Ghost->Name()) : "Ghost");
    }
    // An empty list shows no praise; the burst and the haptic still play.
    if (!praises.empty()) {
        GameMessageSignal praise;
        // Range has to leave out its upper bound here: with the five default praises the call is
        // Range(0, 5), while the valid indices are 0 to 4. The test above also keeps an empty list
        // from being indexed.
        praise.Message =
            praises[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(praises.size())))];
        praise.TextColor = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
        _signalBus->Fire(praise);
    }
    ActivateFeedback(ghostCapturedEffect, signal.Position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                     ghostCapturedFeedback.Get(), HapticType::HeavyImpact);
}

// The three parts are independent: a null player or an unset template drops only its own part, and
// the haptic is requested in either case. No reference to the copy is kept, so it cannot be
// stopped from here.
void FeedbackManager::ActivateFeedback(const engine::Template& particle, const glm::vec3& position,
                                       const glm::quat& rotation, engine::FeedbackPlayer* feedbacks,
                                       HapticType hapticTypes) {
    _hapticsManager->PlayHaptic(hapticTypes);
    if (feedbacks) feedbacks->Play();
    // The copy ends itself through the template's own stop action.
    if (particle.Valid()) engine::Instantiate(particle, position, rotation);
}

// ---- EffectsManager -----------------------------------------------------------------------------

void EffectsManager::Fields(engine::FieldVisitor& v) {
    v.Field("winEffects", winEffects);
}

void EffectsManager::Inject(engine::DiContainer& c) {
    m_signalBus = &c.Resolve<engine::SignalBus>();
}

void EffectsManager::OnEnable() {
    if (m_signalBus) m_signalBus->Subscribe<LevelCompleteSignal, &EffectsManager::PlayWinEffects>(this);
}

void EffectsManager::OnDisable() {
    // Must name the same signal and method as OnEnable, since that pair and this object identify
    // the subscription.
    if (m_signalBus) m_signalBus->Unsubscribe<LevelCompleteSignal, &EffectsManager::PlayWinEffects>(this);
}

void EffectsManager::PlayWinEffects() {
    // FeedbackManager plays the confetti on the same signal, so a level with both components gets
    // both effects.
    if (winEffects) winEffects->Play(true);
}

}  // namespace Tamsel
