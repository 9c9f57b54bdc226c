#pragma once
// Swipes as a signal. SwipeInput relays the gestures the gesture listeners on its own object
// recognise; DragSwipeInput measures the pointer's drag itself, fires once the drag is long
// enough and then ignores input for a short freeze. SwipeGestureView hides the swipe hint when
// a level ends. SwipeInputInstaller (a scene component) declares SwipeGestureSignal.
#include <glm/vec3.hpp>
#include <vector>

#include "Tamsel/HapticsManager.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/signal_record.hpp"
#include "engine/ui/gestures.hpp"

namespace engine {
class SignalBus;
namespace ui {
class UIView;
}
}  // namespace engine

namespace Tamsel {

class SwipeInputInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel::SwipeInputInstaller")
    struct SwipeGestureSignal {
        engine::ui::SwipeDirection SwipeDirection = engine::ui::SwipeDirection::None;
        WF_SIGNAL_FIELDS(SwipeInputInstaller.SwipeGestureSignal, SwipeDirection);
    };

    /// Also binds a DragSwipeInput (with its lifecycle) in the scene. Off by default: a
    /// scene that wants the drag-measured swipes asks for them.
    bool bindDragSwipe = false;

    void Fields(engine::FieldVisitor& v) override { v.Field("bindDragSwipe", bindDragSwipe); }
    void InstallBindings() override;
};

/// Fires SwipeGestureSignal for every gesture the listeners on this object report.
class SwipeInput : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::SwipeInput")
    void Inject(engine::DiContainer& c) override;

    void RegisterSwipes();
    void UnregisterSwipes();
    void OnGestureAction(const engine::ui::TouchInfo& touchInfo);

  protected:
    void Awake() override;
    void OnEnable() override { RegisterSwipes(); }
    void OnDisable() override { UnregisterSwipes(); }

  private:
    struct Registered {
        engine::Ref<engine::ui::GestureListener> listener;
        engine::ui::UiEvent<const engine::ui::TouchInfo&>::Id id = 0;
    };
    engine::SignalBus* _signalBus = nullptr;
    std::vector<engine::Ref<engine::ui::GestureListener>> _swipes;
    std::vector<Registered> _registered;
};

/// Hides the swipe hint at once when the level completes or fails.
class SwipeGestureView : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::SwipeGestureView")
    /// The hint; when left empty, the view on the same object.
    engine::Ref<engine::ui::UIView> gestureView;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void TurnOffGesture();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
};

/// Measures drags of the primary pointer: once a drag's squared length passes
/// swipeTolerance x 1000 (reference pixels squared), fires SwipeGestureSignal with its
/// diagonal and freezes for half a second.
class DragSwipeInput final : public engine::Injectable,
                             public engine::IInitializable,
                             public engine::ITickable,
                             public engine::IDisposable {
  public:
    float swipeTolerance = 10.0f;

    void Inject(engine::DiContainer& c) override { c.Call(this, &DragSwipeInput::Construct); }
    void Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager);
    void Initialize() override;
    void Tick() override;
    void Dispose() override;
    void StartTakingInput();
    void StopTakingInput();

    bool CanTakeInput() const { return _canTakeInput; }
    bool InputFrozen() const { return _inputFrozen; }

    /// The diagonal a drag (any length, reference pixels) is reported as. A drag with a zero
    /// component keeps to its own side: straight right is UpRight, straight left and straight
    /// up UpLeft, straight down DownLeft.
    static engine::ui::SwipeDirection DirectionOf(glm::vec2 drag);

  private:
    engine::SignalBus* _signalBus = nullptr;
    HapticsManager* _hapticsManager = nullptr;
    bool _canTakeInput = false;
    bool _inputFrozen = false;
    glm::vec3 _initTouchPosition{0.0f};
    float _swipeFreezeTime = 0.5f;
    float _currentFreezeTime = 0.0f;
    // A held pointer is measured only once a press (or the end of a freeze) has given the
    // drag its start; a stale or zero start would fire at once.
    bool _anchored = false;
};

}  // namespace Tamsel
