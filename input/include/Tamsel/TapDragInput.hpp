#pragma once
// Tap and drag: a press on a pickable object picks it; while the finger is held, every frame
// reports what lies under it (a pickable object or the floor) and where; a release ends the
// drag. TapDragInputInstaller (a scene component) binds it with its two layer masks and
// declares its signals.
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

class TapDragInput final : public engine::Injectable,
                           public engine::IInitializable,
                           public engine::ITickable,
                           public engine::IDisposable {
  public:
    enum class CursorOver : int { Object = 0, Floor = 1 };

    void Inject(engine::DiContainer& c) override;
    void Initialize() override;
    void Tick() override;
    void Dispose() override;
    void StartTakingInput() { _canTakeInput = true; }
    void StopTakingInput() { _canTakeInput = false; }
    /// Handles a press: picks the object under the finger.
    void TapDown();
    /// Handles a held pointer: reports what is under the finger.
    void Tap();

    bool CanTakeInput() const { return _canTakeInput; }
    /// The last object picked (null once destroyed).
    engine::Transform* TapTransform() const { return _tapTransform.Get(); }

  private:
    engine::LayerMask _selectionLayer;
    engine::LayerMask _objectLayer;
    HapticsManager* _hapticsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<engine::Camera> _camera;
    bool _canTakeInput = true;
    engine::Ref<engine::Transform> _tapTransform;
};

class TapDragInputInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel::TapDragInputInstaller")
    /// Binding identifiers of the two masks.
    enum class LayerType : int { Selection = 0, Object = 1 };

    /// A pickable object was pressed. The transform is valid during the firing only.
    struct TapTransformSignal {
        engine::Transform* TapTransform = nullptr;
        glm::vec3 TapPosition{0.0f};
        WF_SIGNAL_FIELDS(TapDragInputInstaller.TapTransformSignal, TapTransform, TapPosition);
    };
    /// The finger is held over an object or the floor.
    struct DraggingTransformSignal {
        TapDragInput::CursorOver CursorOver = TapDragInput::CursorOver::Object;
        engine::Transform* DraggingTransform = nullptr;
        glm::vec3 DragPosition{0.0f};
        WF_SIGNAL_FIELDS(TapDragInputInstaller.DraggingTransformSignal, CursorOver, DraggingTransform,
                         DragPosition);
    };
    /// The finger was lifted.
    struct DragEndSignal {
        WF_SIGNAL(TapDragInputInstaller.DragEndSignal);
    };

    /// Layers the ray hits (pickable objects and the floor).
    engine::LayerMask selectionLayer;
    /// Layers of the pickable objects.
    engine::LayerMask objectLayer;

    void Fields(engine::FieldVisitor& v) override {
        v.Field("selectionLayer", selectionLayer);
        v.Field("objectLayer", objectLayer);
    }
    void InstallBindings() override;
};

}  // namespace Tamsel
