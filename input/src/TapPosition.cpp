/*
 * Reports the position of the object under a press as TapPositionSignal. The installer builds the
 * instance itself to pass the layer mask to its constructor, and the container injects the rest
 * before the pointer is polled. A press that hits nothing on the mask is ignored.
 */
#include "Tamsel/TapPosition.hpp"

#include <memory>

#include "PointerRay.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void TapPositionInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    auto tap = std::make_shared<TapPosition>(selectionLayer);
    c.BindInterfacesAndSelfTo<TapPosition>().FromInstance(*tap);
    // The instance was made outside the container, so its Inject has to be queued explicitly.
    c.QueueForInject(*tap);
    // The binding was given a plain reference; handing over the shared pointer keeps the object
    // alive after this method returns.
    c.Own(tap);
    c.DeclareSignal<TapPositionSignal>().OptionalSubscriber();
}

void TapPosition::Inject(engine::DiContainer& c) {
    _hapticsManager = &c.Resolve<HapticsManager>();
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void TapPosition::Initialize() {
    _camera = engine::Camera::Main();
    if (_signalBus) _signalBus->Subscribe<LevelStartSignal, &TapPosition::StartTakingInput>(this);
}

void TapPosition::Dispose() {
    if (_signalBus) _signalBus->Unsubscribe<LevelStartSignal, &TapPosition::StartTakingInput>(this);
}

void TapPosition::Tick() {
    if (_canTakeInput && engine::Input::GetMouseButtonDown(0)) TapDown();
}

void TapPosition::TapDown() {
    engine::RaycastHit hit;
    if (!detail::CastPointerRay(_camera, selectionLayer, hit)) return;
    // The object's origin, not the point the ray met.
    _touchPoint = hit.transform()->Position();
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::MediumImpact);
    TapPositionInstaller::TapPositionSignal s;
    s.Position = _touchPoint;
    if (_signalBus) _signalBus->Fire(s);
}

}  // namespace Tamsel
