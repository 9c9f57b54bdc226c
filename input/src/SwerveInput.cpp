/*
 * Measures pointer movement from tick to tick and applies it to transforms as a shift or a turn.
 * SwerveInput::Tick stores the movement as previous minus current, and MoveFactor negates it, so
 * consumers see rightward and upward as positive. SwerveInputMovement and SwerveInputRotate read
 * it in Update and scale it by frame time and sensitivity. Level signals gate both sides
 * separately: sampling is open from Initialize, but the components move nothing until they hear a
 * level start.
 */
#include "Tamsel/SwerveInput.hpp"

#include <cmath>

#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/InputScale.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"

namespace Tamsel {

void SwerveInput::Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager) {
    _signalBus = &signalBus;
    _hapticsManager = &hapticsManager;
}

void SwerveInput::Initialize() {
    // Sampling starts with the container, before any level starts: the press haptic plays
    // on the pre-game screen too.
    _canTakeInput = true;
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &SwerveInput::StartTakingInput>(this);
    _signalBus->Subscribe<LevelFailSignal, &SwerveInput::StopTakingInput>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &SwerveInput::StopTakingInput>(this);
}

void SwerveInput::Dispose() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &SwerveInput::StartTakingInput>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &SwerveInput::StopTakingInput>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &SwerveInput::StopTakingInput>(this);
}

void SwerveInput::StartTakingInput() {
    _canTakeInput = true;
}

void SwerveInput::StopTakingInput() {
    _canTakeInput = false;
    _moveFactor = glm::vec2(0.0f);
    // Forgetting the press makes the first held frame after a resume record a position only,
    // without measuring from the old one.
    _pressSeen = false;
}

void SwerveInput::Tick() {
    if (!_canTakeInput) return;
    const glm::vec2 pointer = engine::Input::PointerPosition();
    if (engine::Input::GetMouseButtonDown(0)) {
        if (slideStartEvent) slideStartEvent();
        if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::Selection);
        _pressSeen = true;
    } else if (engine::Input::GetMouseButton(0)) {
        // A finger already down when sampling begins has no valid previous position. Its first
        // frame skips the measurement and only sets the start; movement counts from the next
        // frame.
        if (_pressSeen) {
            // On a 1080-wide screen, a move from x 500 to x 520 gives d.x = -20, which MoveFactor
            // returns as +20.
            const glm::vec2 d = ToReferencePixels(glm::vec2(_previousTouchPosition) - pointer);
            // The dead zone is a threshold, not a subtraction: with a tolerance of 5, a movement
            // of 5 gives 0 but one of 6 gives the full 6.
            _moveFactor.x = std::abs(d.x) > slideTolerance ? d.x : 0.0f;
            _moveFactor.y = std::abs(d.y) > slideTolerance ? d.y : 0.0f;
        }
        _pressSeen = true;
    } else if (engine::Input::GetMouseButtonUp(0)) {
        if (slideEndEvent) slideEndEvent();
        // Without this reset the consumers would go on applying the last movement after the finger
        // has left.
        _moveFactor = glm::vec2(0.0f);
        _pressSeen = false;
        return;
    } else {
        return;
    }
    // Only the press and held branches get here. The position advances even when the movement fell
    // inside the dead zone, so slow movements do not add up across frames to pass it.
    _previousTouchPosition = glm::vec3(pointer, 0.0f);
}

// ---- consumers ----------------------------------------------------------------------------

void SwerveInputMovement::Fields(engine::FieldVisitor& v) {
    v.Field("target", target);
    v.Field("slideSensitivity", slideSensitivity);
    v.Field("moveMax", moveMax);
}

void SwerveInputMovement::Inject(engine::DiContainer& c) {
    // Asking for the interface keeps this component independent of how the movement is sampled.
    _swerveInput = &c.Resolve<ISwerveInput>();
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void SwerveInputMovement::LevelStart() {
    _canMove = true;
}
void SwerveInputMovement::LevelFail() {
    _canMove = false;
}
void SwerveInputMovement::LevelComplete() {
    _canMove = false;
}

void SwerveInputMovement::OnEnable() {
    // The bus comes from Inject, so injection must precede enabling; otherwise the component hears
    // no level start and _canMove stays false.
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &SwerveInputMovement::LevelStart>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &SwerveInputMovement::LevelComplete>(this);
    _signalBus->Subscribe<LevelFailSignal, &SwerveInputMovement::LevelFail>(this);
}

void SwerveInputMovement::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &SwerveInputMovement::LevelStart>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &SwerveInputMovement::LevelComplete>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &SwerveInputMovement::LevelFail>(this);
}

void SwerveInputMovement::Update() {
    engine::Transform* t = target.Get();
    if (!_canMove || !_swerveInput || !t) return;
    // A factor of 20 with a frame time of 0.02 s and a sensitivity of 0.5 gives a step of 0.2
    // units.
    float step = _swerveInput->MoveFactor().x * engine::Time::DeltaTime() * slideSensitivity;
    // The bound is judged on the object that moves. A step that would cross it is dropped,
    // not clamped, so the target never sits past the bound and can always move back.
    const float x = t->LocalPosition().x;
    // With moveMax 2 and the target at 1.9, a step of 0.2 would reach 2.1 and is dropped, while
    // -0.2 moves it to 1.7. Landing exactly on the bound is allowed.
    if (x + step > moveMax || x + step < -moveMax) step = 0.0f;
    t->Translate(glm::vec3(step, 0.0f, 0.0f), true);
}

void SwerveInputRotate::Fields(engine::FieldVisitor& v) {
    v.Field("target", target);
    v.Field("slideSensitivity", slideSensitivity);
}

void SwerveInputRotate::Inject(engine::DiContainer& c) {
    _swerveInput = &c.Resolve<ISwerveInput>();
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void SwerveInputRotate::LevelStart() {
    _canMove = true;
}
void SwerveInputRotate::LevelFail() {
    _canMove = false;
}
void SwerveInputRotate::LevelComplete() {
    _canMove = false;
}

void SwerveInputRotate::OnEnable() {
    // As in SwerveInputMovement, enabling before injection leaves the level signals unheard.
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &SwerveInputRotate::LevelStart>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &SwerveInputRotate::LevelComplete>(this);
    _signalBus->Subscribe<LevelFailSignal, &SwerveInputRotate::LevelFail>(this);
}

void SwerveInputRotate::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &SwerveInputRotate::LevelStart>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &SwerveInputRotate::LevelComplete>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &SwerveInputRotate::LevelFail>(this);
}

void SwerveInputRotate::Update() {
    engine::Transform* t = target.Get();
    if (!_canMove || !_swerveInput || !t) return;
    // The same scaling as the shift, read as degrees: 20 x 0.02 x 0.5 turns the target by 0.2
    // degrees this frame.
    const float degrees = _swerveInput->MoveFactor().x * engine::Time::DeltaTime() * slideSensitivity;
    t->Rotate(glm::vec3(0.0f, degrees, 0.0f));
}

}  // namespace Tamsel

void SwerveInputInstaller::InstallBindings() {
    // Sharing one instance matters: a slideTolerance set on the resolved SwerveInput also governs
    // what consumers read through ISwerveInput.
    Container().BindInterfacesAndSelfTo<Tamsel::SwerveInput, Tamsel::ISwerveInput>().AsSingle();
}
