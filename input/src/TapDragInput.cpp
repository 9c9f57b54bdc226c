/*
 * Turns the pointer into tap, drag and drag-end signals by casting a ray into the scene. A press
 * reports a hit only when it lands on an object, while holding reports whatever the ray meets and
 * says whether that is an object or the floor. The selection mask limits the ray and the object
 * mask then sorts the hit, so an object has to be on both to be picked. Level signals open and
 * close the input.
 */
#include "Tamsel/TapDragInput.hpp"

#include "PointerRay.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void TapDragInputInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    c.BindInterfacesAndSelfTo<TapDragInput>().AsSingle();
    // Both masks have the same type, so the ids tell them apart and must match the strings
    // resolved in Inject.
    c.Bind<engine::LayerMask>()
        .FromValue(selectionLayer)
        .WithId("Selection")
        .WhenInjectedInto<TapDragInput>();
    c.Bind<engine::LayerMask>().FromValue(objectLayer).WithId("Object").WhenInjectedInto<TapDragInput>();
    c.DeclareSignal<TapTransformSignal>().OptionalSubscriber();
    c.DeclareSignal<DraggingTransformSignal>().OptionalSubscriber();
    c.DeclareSignal<DragEndSignal>().OptionalSubscriber();
}

void TapDragInput::Inject(engine::DiContainer& c) {
    _selectionLayer = c.Resolve<engine::LayerMask>("Selection");
    _objectLayer = c.Resolve<engine::LayerMask>("Object");
    _hapticsManager = &c.Resolve<HapticsManager>();
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void TapDragInput::Initialize() {
    _camera = engine::Camera::Main();
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &TapDragInput::StartTakingInput>(this);
    _signalBus->Subscribe<LevelFailSignal, &TapDragInput::StopTakingInput>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &TapDragInput::StopTakingInput>(this);
}

void TapDragInput::Dispose() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &TapDragInput::StartTakingInput>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &TapDragInput::StopTakingInput>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &TapDragInput::StopTakingInput>(this);
}

void TapDragInput::Tick() {
    // While input is stopped a release is not read either, so it sends no DragEndSignal.
    if (!_canTakeInput) return;
    // One branch runs per tick, so the frame of the press sends a tap and dragging starts with the
    // next held frame.
    if (engine::Input::GetMouseButtonDown(0)) {
        TapDown();
    } else if (engine::Input::GetMouseButton(0)) {
        Tap();
    } else if (engine::Input::GetMouseButtonUp(0)) {
        // Sent on a release even when the press hit nothing, so listeners must accept an end
        // without a tap before it.
        if (_signalBus) _signalBus->Fire(TapDragInputInstaller::DragEndSignal{});
    }
}

void TapDragInput::TapDown() {
    engine::RaycastHit hit;
    if (!detail::CastPointerRay(_camera, _selectionLayer, hit)) return;
    engine::Transform* t = hit.transform();
    // A press on the floor stops here: no haptic, no signal, and the last picked object stays.
    if (!detail::OnMask(*t, _objectLayer)) return;
    _tapTransform = t;
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::MediumImpact);
    TapDragInputInstaller::TapTransformSignal s;
    s.TapTransform = t;
    s.TapPosition = hit.point;
    if (_signalBus) _signalBus->Fire(s);
}

void TapDragInput::Tap() {
    engine::RaycastHit hit;
    if (!detail::CastPointerRay(_camera, _selectionLayer, hit)) return;
    engine::Transform* t = hit.transform();
    TapDragInputInstaller::DraggingTransformSignal s;
    s.DraggingTransform = t;
    s.DragPosition = hit.point;
    if (detail::OnMask(*t, _objectLayer)) {
        _tapTransform = t;
        s.CursorOver = CursorOver::Object;
    } else {
        // The floor under the finger does not replace the object picked last.
        s.CursorOver = CursorOver::Floor;
    }
    if (_signalBus) _signalBus->Fire(s);
}

}  // namespace Tamsel
