#pragma once
// Selector: a press picks an object of the selection layers; while the finger is held the
// object slides over the floor under the finger, on a horizontal or vertical plane, keeping
// the grip offset; the release drops it. Takes input at all times. The gesture hint follows
// the finger through GameGestureSignal. SelectorInputInstaller (a scene component) binds it.
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Tamsel/Signals.hpp"
#include "engine/camera.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

/// Binds SelectorInput (one instance driven by the container) with its masks and plane.
class SelectorInputInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("SelectorInputInstaller")
    /// Binding identifiers of the two masks.
    enum class LayerType : int { Selection = 0, Floor = 1 };
    /// Binding identifier of the plane.
    enum class PlaneID : int { Default = 0 };
    /// The plane the picked object slides in: XY keeps its z, XZ keeps its height.
    enum class FloorPlane : int { XY = 0, XZ = 1 };

    /// Layers of the pickable objects.
    engine::LayerMask selectionLayer;
    /// Layers of the floor the object slides over.
    engine::LayerMask floorLayer;
    FloorPlane plane = FloorPlane::XY;

    void Fields(engine::FieldVisitor& v) override;
    void InstallBindings() override;
};

WF_ENUM_NAMES(SelectorInputInstaller::FloorPlane, {"XY", SelectorInputInstaller::FloorPlane::XY},
              {"XZ", SelectorInputInstaller::FloorPlane::XZ});

namespace Tamsel {

class HapticsManager;

class SelectorInput final : public engine::Injectable,
                            public engine::IInitializable,
                            public engine::ITickable,
                            public engine::IDisposable {
  public:
    using FloorPlane = SelectorInputInstaller::FloorPlane;

    /// Called when an object is picked / each frame it is moved / at release (the picked
    /// object, or null).
    std::function<void(engine::Transform*)> TapDownEvent;
    std::function<void(engine::Transform*)> TapEvent;
    std::function<void(engine::Transform*)> TapUpEvent;

    void Inject(engine::DiContainer& c) override;
    void Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager);
    void Initialize() override;
    void Tick() override;
    void Dispose() override {}
    void TapDown();
    /// Moves the picked object under the finger; true when nothing is picked (the caller stops).
    bool Tap();
    void TapUp();

    /// The object being moved (null when none, or once it has been destroyed).
    engine::Transform* Selected() const { return _selectedTransform.Get(); }
    glm::vec3 Offset() const { return _offset; }

  private:
    void Gesture(GestureType type);

    engine::LayerMask _selectionLayer;
    engine::LayerMask _floorLayer;
    FloorPlane _plane = FloorPlane::XY;
    HapticsManager* _hapticsManager = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<engine::Camera> _camera;
    engine::Ref<engine::Transform> _selectedTransform;
    glm::vec3 _offset{0.0f};
};

}  // namespace Tamsel
