/*
 * Measures how far a held pointer has been pulled from where it was pressed, and reports start,
 * pull and release through optional callbacks and GameGestureSignal. Tick does the work, one
 * branch per pointer state, and needs a press to set the anchor before a pull can be measured.
 * Level signals open and close the input. The first press may itself fire the level start,
 * depending on an injected flag.
 */
#include "Tamsel/PullReleaseInput.hpp"

#include <glm/geometric.hpp>

#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/InputScale.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void PullReleaseInput::Inject(engine::DiContainer& c) {
    _minDistance = c.Resolve<float>();
    // This binding is optional: when it is absent, _startsLevel keeps its default. The distance
    // above has no such fallback.
    if (const bool* starts = c.TryResolve<bool>(kStartsLevelId)) _startsLevel = *starts;
    c.Call(this, &PullReleaseInput::Construct);
}

void PullReleaseInput::Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager) {
    _signalBus = &signalBus;
    _hapticsManager = &hapticsManager;
}

void PullReleaseInput::Initialize() {
    // Input opens before any level start; otherwise the first press could not fire
    // LevelStartSignal.
    _canTakeInput = true;
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &PullReleaseInput::StartTakingInput>(this);
    _signalBus->Subscribe<LevelFailSignal, &PullReleaseInput::StopTakingInput>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &PullReleaseInput::StopTakingInput>(this);
}

void PullReleaseInput::Dispose() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &PullReleaseInput::StartTakingInput>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &PullReleaseInput::StopTakingInput>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &PullReleaseInput::StopTakingInput>(this);
}

void PullReleaseInput::StartTakingInput() {
    _levelStarted = true;
    _canTakeInput = true;
}

void PullReleaseInput::StopTakingInput() {
    _canTakeInput = false;
    // Dropping the anchor means a finger still held when input resumes is ignored until a new
    // press.
    _anchored = false;
    _moveFactor = glm::vec2(0.0f);
}

void PullReleaseInput::Gesture(GestureType type, glm::vec2 pointer) {
    if (!_signalBus) return;
    GameGestureSignal s;
    s.GestureType = type;
    s.ScreenPosition = glm::vec3(pointer, 0.0f);
    _signalBus->Fire(s);
}

void PullReleaseInput::Tick() {
    if (!_canTakeInput) return;
    const glm::vec2 pointer = engine::Input::PointerPosition();
    if (engine::Input::GetMouseButtonDown(0)) {
        if (!_levelStarted && _startsLevel && _signalBus) {
            // The start reaches StartTakingInput at once, which marks the level started.
            _signalBus->Fire(LevelStartSignal{});
            // Set here as well, so later presses do not fire the start again even if
            // StartTakingInput was not called.
            _levelStarted = true;
        }
        if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::Selection);
        _previousTouchPosition = glm::vec3(pointer, 0.0f);
        _anchored = true;
        if (PullStartEvent) PullStartEvent(pointer);
        Gesture(GestureType::Cursor, pointer);
    } else if (engine::Input::GetMouseButton(0)) {
        if (!_anchored) return;
        // The anchor is not moved while the pointer is held, so this is the whole pull, pointing
        // back towards the press. On a 1080-wide screen, a press at (500, 800) dragged to (500,
        // 600) gives (0, 200).
        _moveFactor = ToReferencePixels(glm::vec2(_previousTouchPosition) - pointer);
        // A pull of exactly _minDistance is reported; a shorter one updates _moveFactor but raises
        // no event.
        if (glm::length(_moveFactor) < _minDistance) return;
        if (PullingEvent) PullingEvent(pointer, _moveFactor);
        Gesture(GestureType::Cursor, pointer);
    } else if (engine::Input::GetMouseButtonUp(0)) {
        if (ReleaseEvent) ReleaseEvent(pointer);
        _moveFactor = glm::vec2(0.0f);
        _anchored = false;
        Gesture(GestureType::None, pointer);
    }
}

}  // namespace Tamsel

void PullReleaseInputInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    c.BindInterfacesAndSelfTo<Tamsel::PullReleaseInput>().AsSingle();
    // The float is bound without an identifier, so the restriction to PullReleaseInput keeps it
    // from answering other classes' requests for a float.
    c.Bind<float>().FromValue(minDistance).WhenInjectedInto<Tamsel::PullReleaseInput>();
    c.Bind<bool>()
        .FromValue(startsLevel)
        .WithId(Tamsel::PullReleaseInput::kStartsLevelId)
        .WhenInjectedInto<Tamsel::PullReleaseInput>();
}
