/*
 * Reacts to captures, detections and level end on the player's side. Player slows its walker
 * during a capture, and hides its source while ghosts chase it, with a coroutine that polls the
 * chasers and brings the source back once none is left. FingerJoystickListener keeps the latest
 * stick movement and shuts the controls when the level is won or lost. CustomCamera turns the
 * capture signals into a flag on the camera's state machine. All three get the signal bus in
 * Inject and hold their subscriptions between OnEnable and OnDisable.
 */
#include "Wispfall/Player.hpp"

#include "Wispfall/Ghost.hpp"
#include "Wispfall/SourceControl.hpp"
#include "engine/cameras/camera_state_machine.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/signal_bus.hpp"
#include "engine/virtual_joystick.hpp"

namespace Wispfall {

using namespace Tamsel;

// ---- Player ----------------------------------------------------------------------------------

void Player::Fields(engine::FieldVisitor& v) {
    v.Field("source", source);
    v.Field("rotationReference", rotationReference);
    v.Field("gunMuzzle", gunMuzzle);
}

void Player::Inject(engine::DiContainer& c) {
    _walker.Reset(&c.Resolve<engine::WalkerController>());
    _signalBus = &c.Resolve<engine::SignalBus>();
}

engine::Transform* Player::Source() const {
    SourceControl* s = source.Get();
    return s ? &s->transform() : nullptr;
}

void Player::Start() {
    // The full speed is read once, here. Both capture handlers work from this value and not from
    // the walker's current speed, so repeated starts do not add up.
    if (auto* w = _walker.Get()) _walkerSpeed = w->MovementSpeed();
}

void Player::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &Player::OnGhostCaptureStart>(this);
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &Player::OnGhostCaptureComplete>(this);
    _signalBus->Subscribe<GameSignals::PlayerDetectedSignal, &Player::OnPlayerDetected>(this);
}

void Player::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &Player::OnGhostCaptureStart>(this);
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &Player::OnGhostCaptureComplete>(this);
    _signalBus->Unsubscribe<GameSignals::PlayerDetectedSignal, &Player::OnPlayerDetected>(this);
}

void Player::OnGhostCaptureStart(const GameSignals::GhostCaptureStartSignal&) {
    // A speed of 6 becomes 4, and a second capture start leaves it at 4.
    if (auto* w = _walker.Get()) w->SetMovementSpeed(_walkerSpeed / 1.5f);
}

void Player::OnGhostCaptureComplete(const GameSignals::GhostCaptureCompleteSignal&) {
    // Captures are not counted: the first completion restores the full speed.
    if (auto* w = _walker.Get()) w->SetMovementSpeed(_walkerSpeed);
}

void Player::OnPlayerDetected(const GameSignals::PlayerDetectedSignal& signal) {
    // A ghost already on the list adds nothing, so repeated detections by the same ghost neither
    // grow the list nor start another routine.
    for (const auto& g : _chasedBy)
        if (g.Get() == signal.DetectedBy) return;
    _chasedBy.emplace_back(signal.DetectedBy);
    if (SourceControl* s = source.Get()) s->gameObject().SetActive(false);
    // One routine serves all chasers. While it runs, a further ghost only has to be on the list to
    // be waited for.
    if (_checkingEscape) return;
    _checkingEscape = true;
    StartRoutine(CheckEscapeRoutine());
}

// Goes over the chasers again and again until a whole pass meets none that is still chasing. With
// A chasing and B not, A marks the pass as failed and costs a frame, B is checked on the next
// frame, and a new pass begins. A failed pass has waited at least one frame, so the loop cannot
// spin within a single frame.
engine::Routine Player::CheckEscapeRoutine() {
    bool running = true;
    while (running) {
        bool escaped = true;
        // The count is read again at every step: detections during the pass join it.
        for (std::size_t i = 0; i < _chasedBy.size(); ++i) {
            // Looked up by index and fetched anew at each step, because a detection during the
            // wait may reallocate the vector. A ghost that is gone, or has no vision, counts as
            // having given up.
            Ghost* ghost = _chasedBy[i].Get();
            engine::EnemyVision* vision = ghost ? ghost->EnemyVision() : nullptr;
            if (vision && vision->IsChasing()) {
                escaped = false;
                co_await engine::NextFrame{};
            }
        }
        if (escaped) {
            running = false;
            // Emptying the list lets the same ghosts be recorded again at their next detection;
            // with old entries left in, OnPlayerDetected would return early and keep the source
            // visible.
            _chasedBy.clear();
            if (SourceControl* s = source.Get()) s->gameObject().SetActive(true);
            // Cleared at the end so that the next detection starts a fresh routine.
            _checkingEscape = false;
        }
    }
}

// ---- FingerJoystickListener ------------------------------------------------------------------

void FingerJoystickListener::Inject(engine::DiContainer& c) {
    _joystick.Reset(&c.Resolve<engine::VirtualJoystick>());
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void FingerJoystickListener::JoystickExecuted(engine::VirtualJoystick&, glm::vec2 movement) {
    _movement = movement;
}

void FingerJoystickListener::TurnOffControls() {
    _canTakeInput = false;
    // The stick is put away as well: a press on the win or lose panel's button must not call
    // up a joystick drawn over it.
    if (auto* j = _joystick.Get()) j->SetEnabled(false);
}

void FingerJoystickListener::OnEnable() {
    if (auto* j = _joystick.Get()) {
        // The lambda captures this, so the listener must be removed in OnDisable; the id is kept
        // for that.
        _listenerId = j->AddExecutedListener([this](engine::VirtualJoystick& joystick, glm::vec2 movement) {
            JoystickExecuted(joystick, movement);
        });
    }
    if (_signalBus) {
        _signalBus->Subscribe<LevelCompleteSignal, &FingerJoystickListener::TurnOffControls>(this);
        _signalBus->Subscribe<LevelFailSignal, &FingerJoystickListener::TurnOffControls>(this);
    }
}

void FingerJoystickListener::OnDisable() {
    // An id of 0 stands for no listener. It is reset after the removal, so disabling twice does
    // not remove twice.
    if (auto* j = _joystick.Get(); j && _listenerId != 0) j->RemoveExecutedListener(_listenerId);
    _listenerId = 0;
    if (_signalBus) {
        _signalBus->Unsubscribe<LevelCompleteSignal, &FingerJoystickListener::TurnOffControls>(this);
        _signalBus->Unsubscribe<LevelFailSignal, &FingerJoystickListener::TurnOffControls>(this);
    }
}

// ---- CustomCamera ----------------------------------------------------------------------------

void CustomCamera::Fields(engine::FieldVisitor& v) {
    v.Field("cameraAnimator", cameraAnimator);
}

void CustomCamera::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void CustomCamera::OnValidate() {
    // An animator that is already assigned is kept; otherwise one on the same object is used. It
    // may still be null afterwards, which the boost handlers allow for.
    if (!cameraAnimator.Get()) cameraAnimator.Reset(GetComponent<engine::CameraStateMachine>());
}

// The flag is set for a capture of any ghost and is not counted: when captures overlap, the first
// completion clears it.
void CustomCamera::OnBoostStart() {
    if (auto* a = cameraAnimator.Get()) a->SetBool("Boost", true);
}

void CustomCamera::OnBoostEnd() {
    if (auto* a = cameraAnimator.Get()) a->SetBool("Boost", false);
}

void CustomCamera::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<GameSignals::GhostCaptureStartSignal, &CustomCamera::OnBoostStart>(this);
    _signalBus->Subscribe<GameSignals::GhostCaptureCompleteSignal, &CustomCamera::OnBoostEnd>(this);
}

void CustomCamera::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<GameSignals::GhostCaptureStartSignal, &CustomCamera::OnBoostStart>(this);
    _signalBus->Unsubscribe<GameSignals::GhostCaptureCompleteSignal, &CustomCamera::OnBoostEnd>(this);
}

}  // namespace Wispfall
