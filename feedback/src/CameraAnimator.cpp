/*
 * Two components turn the level's start, fail and complete signals into camera changes. Both take
 * the signal bus in Inject, subscribe in OnEnable and drop the same handlers in OnDisable, so
 * injection has to come before enabling for either to react. CameraAnimator passes the outcome on
 * to a state machine, while CameraTarget acts on failure alone, by letting go of its virtual
 * camera's follow target.
 */
#include "Tamsel/CameraAnimator.hpp"

#include "Tamsel/Signals.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

// ---- CameraAnimator -----------------------------------------------------------------------------

void CameraAnimator::Fields(engine::FieldVisitor& v) {
    v.Field("cameraAnimator", cameraAnimator);
}

void CameraAnimator::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void CameraAnimator::OnValidate() {
    // A reference set by the designer is kept. If this object has no state machine either, the
    // reference stays empty and the signal handlers do nothing.
    if (!cameraAnimator) cameraAnimator.Reset(GetComponent<engine::CameraStateMachine>());
}

void CameraAnimator::OnEnable() {
    // Without a bus the component stays idle; OnDisable makes the same test, so the two remain a
    // pair.
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &CameraAnimator::LevelStart>(this);
    _signalBus->Subscribe<LevelFailSignal, &CameraAnimator::LevelFail>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &CameraAnimator::LevelComplete>(this);
}

void CameraAnimator::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &CameraAnimator::LevelStart>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &CameraAnimator::LevelFail>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &CameraAnimator::LevelComplete>(this);
}

// The flags are never lowered: a new level scene brings a fresh state machine.
void CameraAnimator::LevelStart() {
    if (cameraAnimator) cameraAnimator->Play("Normal");
}

void CameraAnimator::LevelFail() {
    if (cameraAnimator) cameraAnimator->SetBool("Lose", true);
}

void CameraAnimator::LevelComplete() {
    if (cameraAnimator) cameraAnimator->SetBool("Win", true);
}

// ---- CameraTarget -------------------------------------------------------------------------------

void CameraTarget::Fields(engine::FieldVisitor& v) {
    v.Field("virtualCamera", virtualCamera);
}

void CameraTarget::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void CameraTarget::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &CameraTarget::LevelStart>(this);
    _signalBus->Subscribe<LevelFailSignal, &CameraTarget::LevelFail>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &CameraTarget::LevelComplete>(this);
}

void CameraTarget::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &CameraTarget::LevelStart>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &CameraTarget::LevelFail>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &CameraTarget::LevelComplete>(this);
}

void CameraTarget::LevelStart() {}

// No handler here gives the follow target back, so after a failure it stays unset until other code
// sets it.
void CameraTarget::LevelFail() {
    // The camera keeps the pose it had: with no follow target its pipeline leaves it in place.
    if (virtualCamera) virtualCamera->SetFollow(nullptr);
}

void CameraTarget::LevelComplete() {}

}  // namespace Tamsel
