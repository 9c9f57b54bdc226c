#pragma once
// Pointer events for UI elements, and the button.
//
// The EventSystem component reads engine::Input (the primary pointer) in its Update, so its
// handlers run in the frame's Update stage, after Start and the fixed steps and in component
// update order with the other Updates (put the event system first in the UI scene to have
// them run before the rest). Per frame, in this order:
//   1. pointer went down: the topmost raycast graphic under the pointer is found; the nearest
//      object at or above it with a pointer-down handler gets OnPointerDown; the press target
//      is that object (or else the nearest click handler); the nearest drag handler becomes the
//      drag target;
//   2. pointer held or released: once it has moved dragThreshold pixels from where it went
//      down, the drag target gets OnBeginDrag (and a press target other than the drag target
//      gets OnPointerUp and loses its click), then OnDrag on every frame the pointer moves;
//   3. pointer released: the press target gets OnPointerUp; if the nearest click handler under
//      the pointer now is the press target, it gets OnPointerClick; a drag gets OnEndDrag.
// Every raycast refreshes the canvases first (screen size, layout). "Topmost" is the last graphic in draw
// order (later canvases, then later in the hierarchy). Graphics below a CanvasGroup with blocksRaycasts
// false, below a hidden view, inactive or disabled, or with raycastTarget false are not hit. Handlers are the
// enabled components of an active object that implement the interfaces below.
#include <string>

#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine::ui {

/// What a pointer handler is told.
struct PointerEventData {
    /// Pointer position now, pixels (origin bottom-left).
    Vec2 position{0.0f};
    /// Movement since the previous frame, pixels.
    Vec2 delta{0.0f};
    /// Where the pointer went down, pixels.
    Vec2 pressPosition{0.0f};
    /// Object of the topmost graphic under the pointer when the event was sent (may be null).
    Ref<GameObject> pointerCurrentRaycast;
    /// Object that received the press (down or click handler), or null.
    Ref<GameObject> pointerPress;
    /// Object receiving the drag events, or null.
    Ref<GameObject> pointerDrag;
    /// True between OnBeginDrag and OnEndDrag.
    bool dragging = false;
    /// False once a drag took the press away from a click handler.
    bool eligibleForClick = false;
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    /// The pointer went down over this object (or a graphic below it).
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    /// The pointer that went down on this object was released (anywhere).
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    /// Pressed and released over this object.
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    /// The pointer pressed on this object moved past the drag threshold.
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    /// The dragging pointer moved (e.delta pixels).
    virtual void OnDrag(const PointerEventData& e) = 0;
};
class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    /// The dragging pointer was released.
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};

class EventSystem : public Component {
  public:
    WF_COMPONENT("Engine::UI::EventSystem")
    /// Pixels the pointer must travel from its press before a drag begins.
    float dragThreshold = 10.0f;

    void Fields(FieldVisitor& v) override { v.Field("dragThreshold", dragThreshold); }

    /// The first enabled event system, or null.
    static EventSystem* Current();
    /// The object of the topmost raycast graphic under a screen point (pixels), or null.
    static GameObject* RaycastTopmost(Vec2 screen);
    /// True while the pointer is held after going down over a UI graphic.
    bool PointerOverUiPressed() const { return pressedOverUi_; }
    /// Event data of the current or last press.
    const PointerEventData& Data() const { return data_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Press(Vec2 pos);
    void Move(Vec2 pos);
    void Release(Vec2 pos);
    PointerEventData data_;
    Vec2 last_{0.0f};
    bool pressed_ = false;
    bool pressedOverUi_ = false;
};

/// A clickable element. Clicks reach the listeners when the button is enabled, its object
/// active, `interactable` set and every canvas group above interactable. It needs a raycast
/// graphic on its object or below it to be hit.
class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
  public:
    WF_COMPONENT("Engine::UI::Button")
    bool interactable = true;
    /// Click listeners.
    UiEvent<> onClick;

    void Fields(FieldVisitor& v) override { v.Field("interactable", interactable); }

    /// Interactable now (own flag, enabled and active, canvas groups above).
    bool IsInteractable() const;
    /// True while the pointer that went down on this button is held.
    bool IsPressed() const { return pressed_; }
    /// Clicks the button from code (the same checks as a pointer click).
    void Click();

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;

  protected:
    void OnDisable() override { pressed_ = false; }

  private:
    bool pressed_ = false;
};

}  // namespace engine::ui
