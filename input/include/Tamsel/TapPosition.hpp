#pragma once
// Tap position: a press on an object of the selection layers reports the object's position.
// Takes no input until the first level start, then never stops. TapPositionInstaller (a scene
// component) makes it with its mask and declares its signal.
#include <glm/vec3.hpp>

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

class TapPosition final : public engine::Injectable,
                          public engine::IInitializable,
                          public engine::ITickable,
                          public engine::IDisposable {
  public:
    explicit TapPosition(engine::LayerMask mask) : selectionLayer(mask) {}

    engine::LayerMask selectionLayer;

    void Inject(engine::DiContainer& c) override;
    void Initialize() override;
    void Tick() override;
    void Dispose() override;
    void StartTakingInput() { _canTakeInput = true; }
    void TapDown();

    bool CanTakeInput() const { return _canTakeInput; }
    /// Position of the last object hit.
    glm::vec3 TouchPoint() const { return _touchPoint; }

  private:
    HapticsManager* _hapticsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<engine::Camera> _camera;
    bool _canTakeInput = false;
    glm::vec3 _touchPoint{0.0f};
};

class TapPositionInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel::TapPositionInstaller")
    struct TapPositionSignal {
        glm::vec3 Position{0.0f};
        WF_SIGNAL_FIELDS(TapPositionInstaller.TapPositionSignal, Position);
    };

    engine::LayerMask selectionLayer;

    void Fields(engine::FieldVisitor& v) override { v.Field("selectionLayer", selectionLayer); }
    void InstallBindings() override;
};

}  // namespace Tamsel
