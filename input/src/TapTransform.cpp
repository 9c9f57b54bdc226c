/*
 * Reports the transform under a press as TapTransformSignal. Each tick polls for a new press while
 * input is open, and a ray limited by the selection mask finds the object; holding and releasing
 * send nothing. Level start, fail and complete signals switch the input, so Initialize and Dispose
 * must subscribe and unsubscribe the same three.
 */
#include "Tamsel/TapTransform.hpp"

#include "PointerRay.hpp"
#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"

namespace Tamsel {

void TapTransformInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    c.BindInterfacesAndSelfTo<TapTransform>().AsSingle();
    // Bound without an id, so this class can resolve just one LayerMask; the condition keeps the
    // mask from being injected into other classes.
    c.Bind<engine::LayerMask>().FromValue(selectionLayer).WhenInjectedInto<TapTransform>();
    c.DeclareSignal<TapTransformSignal>().OptionalSubscriber();
}

void TapTransform::Inject(engine::DiContainer& c) {
    _selectionLayer = c.Resolve<engine::LayerMask>();
    _hapticsManager = &c.Resolve<HapticsManager>();
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void TapTransform::Initialize() {
    _camera = engine::Camera::Main();
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &TapTransform::StartTakingInput>(this);
    _signalBus->Subscribe<LevelFailSignal, &TapTransform::StopTakingInput>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &TapTransform::StopTakingInput>(this);
}

void TapTransform::Dispose() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &TapTransform::StartTakingInput>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &TapTransform::StopTakingInput>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &TapTransform::StopTakingInput>(this);
}

void TapTransform::Tick() {
    if (_canTakeInput && engine::Input::GetMouseButtonDown(0)) TapDown();
}

void TapTransform::TapDown() {
    engine::RaycastHit hit;
    // A miss returns before anything changes, so _tapTransform still holds the object from the
    // last successful tap.
    if (!detail::CastPointerRay(_camera, _selectionLayer, hit)) return;
    _tapTransform = hit.transform();
    if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::MediumImpact);
    TapTransformInstaller::TapTransformSignal s;
    s.TapTransform = hit.transform();
    if (_signalBus) _signalBus->Fire(s);
}

}  // namespace Tamsel
