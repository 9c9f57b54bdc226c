/*
 * Picks an object under the pointer and drags it across a floor. TapDown selects it and stores its
 * offset from the point hit, Tap moves it while the pointer is held, and TapUp lets it go.
 * Selecting and dragging cast against separate layer masks, so the dragged object need not be on
 * the floor's layers. Each stage also fires GameGestureSignal.
 */
#include "Tamsel/SelectorInput.hpp"

#include "PointerRay.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"

void SelectorInputInstaller::Fields(engine::FieldVisitor& v) {
    v.Field("selectionLayer", selectionLayer);
    v.Field("floorLayer", floorLayer);
    v.Field("plane", plane);
}

void SelectorInputInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // Both masks have the same type, so only the identifiers tell them apart; they must match the
    // strings in SelectorInput::Inject.
    c.Bind<engine::LayerMask>()
        .FromValue(selectionLayer)
        .WithId("Selection")
        .WhenInjectedInto<Tamsel::SelectorInput>();
    c.Bind<engine::LayerMask>()
        .FromValue(floorLayer)
        .WithId("Floor")
        .WhenInjectedInto<Tamsel::SelectorInput>();
    c.Bind<FloorPlane>().FromValue(plane).WithId("Default").WhenInjectedInto<Tamsel::SelectorInput>();
    c.BindInterfacesAndSelfTo<Tamsel::SelectorInput>().AsSingle();
}

namespace Tamsel {

void SelectorInput::Inject(engine::DiContainer& c) {
    _selectionLayer = c.Resolve<engine::LayerMask>("Selection");
    _floorLayer = c.Resolve<engine::LayerMask>("Floor");
    _plane = c.Resolve<FloorPlane>("Default");
    c.Call(this, &SelectorInput::Construct);
}

void SelectorInput::Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager) {
    _signalBus = &signalBus;
    _hapticsManager = &hapticsManager;
}

void SelectorInput::Initialize() {
    _camera = engine::Camera::Main();
}

void SelectorInput::Gesture(GestureType type) {
    if (!_signalBus) return;
    GameGestureSignal s;
    s.GestureType = type;
    s.ScreenPosition = glm::vec3(engine::Input::PointerPosition(), 0.0f);
    _signalBus->Fire(s);
}

void SelectorInput::Tick() {
    if (engine::Input::GetMouseButtonDown(0)) TapDown();
    // Tap returns true when nothing is selected, which ends the tick before the release check.
    if (engine::Input::GetMouseButton(0) && Tap()) return;
    if (engine::Input::GetMouseButtonUp(0)) TapUp();
}

void SelectorInput::TapDown() {
    engine::RaycastHit hit;
    if (!detail::CastPointerRay(_camera, _selectionLayer, hit)) return;
    engine::Transform* t = hit.transform();
    // Keeping the grab offset stops the object from jumping its origin to the finger. With the
    // non-XY plane, an object at (2, 0, 3) hit at (2.5, 1, 3) stores (-0.5, 0, 0); a later floor
    // hit at (4, 0, 5) puts it at x 3.5, z 5.
    _offset = t->Position() - hit.point;
    if (_plane == FloorPlane::XY)
        _offset.z = 0.0f;
    else
        _offset.y = 0.0f;
    _selectedTransform = t;
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::MediumImpact);
    if (TapDownEvent) TapDownEvent(t);
    Gesture(GestureType::Cursor);
}

bool SelectorInput::Tap() {
    Gesture(GestureType::Cursor);
    engine::Transform* t = _selectedTransform.Get();
    // Nothing was picked, or the object was destroyed during the drag.
    if (!t) return true;
    engine::RaycastHit hit;
    // Off the floor the object waits where it is, and follows again once the floor is hit.
    if (!detail::CastPointerRay(_camera, _floorLayer, hit)) return false;
    const glm::vec3 p = hit.point + _offset;
    const glm::vec3 current = t->Position();
    // The axis perpendicular to the plane keeps its current value, so dragging does not change the
    // object's height or depth.
    t->SetPosition(_plane == FloorPlane::XY ? glm::vec3(p.x, p.y, current.z)
                                            : glm::vec3(p.x, current.y, p.z));
    if (TapEvent) TapEvent(t);
    return false;
}

void SelectorInput::TapUp() {
    Gesture(GestureType::None);
    // The callback receives null when nothing is selected, and runs before the selection is
    // cleared.
    if (TapUpEvent) TapUpEvent(_selectedTransform.Get());
    _selectedTransform = nullptr;
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::LightImpact);
}

}  // namespace Tamsel
