#pragma once
// Tap transform: a press on an object of the selection layers reports the object. Takes input
// from the start, stops when a level fails or completes and resumes at the next level start.
// TapTransformInstaller (a scene component) binds it with its mask and declares its signal.
#include "engine/camera.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/signal_record.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

class HapticsManager;

class TapTransform final : public engine::Injectable,
                           public engine::IInitializable,
                           public engine::ITickable,
                           public engine::IDisposable {
  public:
    void Inject(engine::DiContainer& c) override;
    void Initialize() override;
    void Tick() override;
    void Dispose() override;
    void StartTakingInput() { _canTakeInput = true; }
    void StopTakingInput() { _canTakeInput = false; }
    void TapDown();

    bool CanTakeInput() const { return _canTakeInput; }
    /// The last object hit (null once destroyed).
    engine::Transform* LastTapTransform() const { return _tapTransform.Get(); }

  private:
    engine::LayerMask _selectionLayer;
    HapticsManager* _hapticsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<engine::Camera> _camera;
    bool _canTakeInput = true;
    engine::Ref<engine::Transform> _tapTransform;
};

class TapTransformInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel::TapTransformInstaller")
    /// An object was tapped. The transform is valid during the firing only. Not the same
    /// record as TapDragInputInstaller's, which also carries the point hit.
    struct TapTransformSignal {
        engine::Transform* TapTransform = nullptr;
        WF_SIGNAL_FIELDS(TapTransformInstaller.TapTransformSignal, TapTransform);
    };

    engine::LayerMask selectionLayer;

    void Fields(engine::FieldVisitor& v) override { v.Field("selectionLayer", selectionLayer); }
    void InstallBindings() override;
};

}  // namespace Tamsel
