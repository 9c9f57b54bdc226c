/*
 * Turns pointer input into press, drag, release and click calls on UI components, and implements
 * the button that consumes them. Each frame the first active event system reads the input frame
 * and runs Press, Move or Release, which share one PointerEventData from press to release. Press
 * picks the targets by hit test and by climbing to the nearest handler, Move starts and feeds
 * drags, and Release ends the gesture and decides on the click.
 */
#include "engine/ui/event_system.hpp"

#include <glm/geometric.hpp>

#include "engine/input.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "walk.hpp"

namespace engine::ui {

namespace {
std::vector<Ref<EventSystem>>& Systems() {
    static std::vector<Ref<EventSystem>> list;
    return list;
}

template <class I>
bool Handles(const GameObject& o) {
    for (const auto& c : o.Components())
        if (dynamic_cast<I*>(c.get()) && c->IsActiveAndEnabled() && !c->IsDestroying()) return true;
    return false;
}

/// The nearest object at or above `from` with an enabled component implementing I.
template <class I>
GameObject* FindHandler(GameObject* from) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->Parent()) {
        GameObject& o = t->gameObject();
        // A handler that is disabled or inactive is passed over, and the search goes on with the
        // parent.
        if (o.ActiveInHierarchy() && Handles<I>(o)) return &o;
    }
    return nullptr;
}

/// Calls `fn` on each enabled component of `target` implementing I. Components added by a
/// handler are not called this time; destroyed targets are skipped.
template <class I, class F>
void Send(const Ref<GameObject>& target, F fn) {
    GameObject* o = target.Get();
    if (!o) return;
    const std::size_t n = o->Components().size();
    for (std::size_t i = 0; i < n; ++i) {
        o = target.Get();  // a handler may have destroyed it at once
        if (!o || i >= o->Components().size()) return;
        Component* c = o->Components()[i].get();
        I* h = dynamic_cast<I*>(c);
        // Checked just before each call, so a handler that disables a later component on the same
        // object keeps that one from being called.
        if (h && c->IsActiveAndEnabled() && !c->IsDestroying()) fn(*h);
    }
}
}  // namespace

// Systems are listed in the order they were enabled, so the earliest one still active wins;
// disabling and enabling it again moves it to the end.
EventSystem* EventSystem::Current() {
    for (const auto& r : Systems())
        if (EventSystem* e = r.Get(); e && e->IsActiveAndEnabled()) return e;
    return nullptr;
}

GameObject* EventSystem::RaycastTopmost(Vec2 screen) {
    Canvas::RefreshAll();
    GameObject* top = nullptr;
    auto visit = [&](Graphic& g, const detail::WalkState& s) {
        if (!g.raycastTarget || !s.blocksRaycasts) return;
        const RectTransform* r = g.Rect();
        Vec2 local;
        // The walk runs to its end and later hits overwrite earlier ones, so the last graphic
        // visited under the point wins. The local point is read only after the conversion
        // succeeded.
        if (r && detail::ScreenToLocalNoSync(*r, screen, local) && r->GetRect().Contains(local))
            top = &g.gameObject();
    };
    detail::WalkCanvases(visit);
    return top;
}

void EventSystem::OnEnable() {
    // Drops references whose event system has been destroyed.
    std::erase_if(Systems(), [](const Ref<EventSystem>& r) { return !r; });
    Systems().emplace_back(this);
    last_ = Input::PointerPosition();
}

void EventSystem::OnDisable() {
    std::erase_if(Systems(), [this](const Ref<EventSystem>& r) { return !r || r.Get() == this; });
    // Forgets a press in progress, so Update does not carry it on after the system is enabled
    // again.
    pressed_ = false;
    pressedOverUi_ = false;
}

void EventSystem::Update() {
    if (Current() != this) return;  // one event system dispatches
    const InputFrame& in = Input::Frame();
    const Vec2 pos = in.pointerPosition;
    if (in.pointerDown) {
        if (pressed_) Release(last_);  // a release we never saw
        Press(pos);
    }
    // Skipped in the frame of the press, where Press has just set the position. A press and
    // release within one frame therefore still run Press and then Release, and can click.
    if (pressed_ && !in.pointerDown) Move(pos);
    // The held test ends the press even when no pointerUp was reported.
    if (pressed_ && (in.pointerUp || !in.pointerHeld)) Release(pos);
    last_ = pos;
}

void EventSystem::Press(Vec2 pos) {
    data_ = PointerEventData{};
    data_.position = pos;
    data_.pressPosition = pos;
    GameObject* hit = RaycastTopmost(pos);
    data_.pointerCurrentRaycast.Reset(hit);
    pressed_ = true;
    pressedOverUi_ = hit != nullptr;
    GameObject* down = FindHandler<IPointerDownHandler>(hit);
    GameObject* click = FindHandler<IPointerClickHandler>(hit);
    // The down handler takes precedence as the press target. A click later requires this same
    // object to be the nearest click handler under the release point.
    data_.pointerPress.Reset(down ? down : click);
    data_.pointerDrag.Reset(FindHandler<IDragHandler>(hit));
    data_.eligibleForClick = true;
    if (down) {
        const Ref<GameObject> target(down);
        Send<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    }
}

void EventSystem::Move(Vec2 pos) {
    data_.delta = pos - data_.position;
    data_.position = pos;
    if (!data_.pointerDrag) return;
    // The distance is measured from the press position, not per frame: with a threshold of 10, two
    // moves of 6 in one direction start the drag on the second, at 12. Once started, the drag
    // lasts until release, even if the pointer comes back.
    if (!data_.dragging && glm::length(pos - data_.pressPosition) >= dragThreshold) {
        data_.dragging = true;
        data_.pointerCurrentRaycast.Reset(RaycastTopmost(pos));
        const Ref<GameObject> drag = data_.pointerDrag;
        Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        // When one object is both press and drag target it keeps its press, and a release over it
        // can still click.
        if (data_.pointerPress && !(data_.pointerPress == data_.pointerDrag)) {
            // the drag takes the press away: the pressed element lets go and will not click
            const Ref<GameObject> press = data_.pointerPress;
            Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
            data_.eligibleForClick = false;
            data_.pointerPress.Reset();
        }
    }
    // The frame that starts the drag also sends its movement here, right after OnBeginDrag. A
    // resting pointer sends nothing.
    if (data_.dragging && data_.delta != Vec2(0.0f)) {
        const Ref<GameObject> drag = data_.pointerDrag;
        Send<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data_); });
    }
}

// Handlers run in a fixed order: pointer up, click, end drag. The dragging flag and the targets
// are cleared only afterwards, so the up and click handlers can still tell that a drag was under
// way.
void EventSystem::Release(Vec2 pos) {
    data_.delta = pos - data_.position;
    data_.position = pos;
    pressed_ = false;
    pressedOverUi_ = false;
    GameObject* hit = RaycastTopmost(pos);
    data_.pointerCurrentRaycast.Reset(hit);
    const Ref<GameObject> press = data_.pointerPress;
    Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    GameObject* click = FindHandler<IPointerClickHandler>(hit);
    if (click && data_.eligibleForClick && press.Get() == click) {
        Send<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
    if (data_.dragging) {
        const Ref<GameObject> drag = data_.pointerDrag;
        Send<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
    }
    data_.dragging = false;
    data_.eligibleForClick = false;
    data_.pointerPress.Reset();
    data_.pointerDrag.Reset();
}

// ---- button -----------------------------------------------------------------------------------

bool Button::IsInteractable() const {
    // Enabled groups above the button can switch it off too, through the combined group state.
    return interactable && IsActiveAndEnabled() && EffectiveGroupState(gameObject()).interactable;
}

// The check is made here, so calls from code obey it just as pointer clicks do.
void Button::Click() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerDown(const PointerEventData&) {
    // Pressing a button that is not interactable leaves it unpressed.
    pressed_ = IsInteractable();
}
void Button::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
}
void Button::OnPointerClick(const PointerEventData&) {
    // Interactability is tested again at release, so a button switched off during the press does
    // not fire.
    Click();
}

}  // namespace engine::ui
