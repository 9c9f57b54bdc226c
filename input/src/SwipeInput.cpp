/*
 * Reports swipes as SwipeGestureSignal on the signal bus, by two independent routes. One relays
 * the direction that gesture listeners on the same game object have already worked out. The other
 * polls the pointer each tick, measures the drag itself, and then ignores the pointer for a freeze
 * time so the next ticks do not report the same movement again. A hint view listens for the end of
 * a level and hides its UI view. Injection has to come before subscribing or firing, since a null
 * bus turns those steps into no-ops.
 */
#include "Tamsel/SwipeInput.hpp"

#include "Tamsel/HapticsManager.hpp"
#include "Tamsel/InputScale.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/input.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"
#include "engine/ui/view.hpp"

namespace Tamsel {

void SwipeInputInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    // Nothing in the game subscribes yet (the scheme waits for a game that does), so a swipe
    // with no listener is not worth a warning each time.
    c.DeclareSignal<SwipeGestureSignal>().OptionalSubscriber();
    // The signal is declared even when this flag is off, because the gesture relay fires it too.
    if (bindDragSwipe) c.BindInterfacesAndSelfTo<DragSwipeInput>().AsSingle();
}

// ---- gesture relay ------------------------------------------------------------------------

void SwipeInput::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void SwipeInput::Awake() {
    std::vector<engine::ui::GestureListener*> found;
    gameObject().GetComponents(found);
    // Kept as references that are checked with Get() at each use, so a listener that has gone is
    // skipped.
    _swipes.assign(found.begin(), found.end());
}

void SwipeInput::RegisterSwipes() {
    // Dropping the old registrations first keeps a second call from leaving two handlers on a
    // listener, which would fire each swipe twice.
    UnregisterSwipes();
    for (const auto& ref : _swipes) {
        engine::ui::GestureListener* listener = ref.Get();
        if (!listener) continue;
        const auto id =
            listener->onGesture.AddListener([this](const engine::ui::TouchInfo& t) { OnGestureAction(t); });
        _registered.push_back({ref, id});
    }
}

// The handlers capture this, so they must be removed before the component goes away. The list is
// emptied even when some listeners no longer exist.
void SwipeInput::UnregisterSwipes() {
    for (const auto& r : _registered)
        if (auto* listener = r.listener.Get()) listener->onGesture.RemoveListener(r.id);
    _registered.clear();
}

void SwipeInput::OnGestureAction(const engine::ui::TouchInfo& touchInfo) {
    if (!_signalBus) return;
    SwipeInputInstaller::SwipeGestureSignal s;
    s.SwipeDirection = touchInfo.direction;
    _signalBus->Fire(s);
}

// ---- hint view ----------------------------------------------------------------------------

void SwipeGestureView::Fields(engine::FieldVisitor& v) {
    v.Field("gestureView", gestureView);
}

void SwipeGestureView::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void SwipeGestureView::Awake() {
    if (!gestureView) gestureView = gameObject().GetComponent<engine::ui::UIView>();
}

void SwipeGestureView::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelCompleteSignal, &SwipeGestureView::TurnOffGesture>(this);
    _signalBus->Subscribe<LevelFailSignal, &SwipeGestureView::TurnOffGesture>(this);
}

void SwipeGestureView::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelCompleteSignal, &SwipeGestureView::TurnOffGesture>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &SwipeGestureView::TurnOffGesture>(this);
}

void SwipeGestureView::TurnOffGesture() {
    if (auto* view = gestureView.Get()) view->Hide(true);
}

// ---- drag-measured swipes -----------------------------------------------------------------

void DragSwipeInput::Construct(engine::SignalBus& signalBus, HapticsManager& hapticsManager) {
    _signalBus = &signalBus;
    _hapticsManager = &hapticsManager;
}

void DragSwipeInput::Initialize() {
    // Input is open from here on, before any LevelStartSignal arrives.
    _canTakeInput = true;
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &DragSwipeInput::StartTakingInput>(this);
    _signalBus->Subscribe<LevelFailSignal, &DragSwipeInput::StopTakingInput>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &DragSwipeInput::StopTakingInput>(this);
}

void DragSwipeInput::Dispose() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &DragSwipeInput::StartTakingInput>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &DragSwipeInput::StopTakingInput>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &DragSwipeInput::StopTakingInput>(this);
}

void DragSwipeInput::StartTakingInput() {
    _canTakeInput = true;
}

void DragSwipeInput::StopTakingInput() {
    _canTakeInput = false;
    // Forgets where the drag began, so a pointer held until input resumes is measured from its
    // place then, not from before the stop.
    _anchored = false;
}

engine::ui::SwipeDirection DragSwipeInput::DirectionOf(glm::vec2 d) {
    using engine::ui::SwipeDirection;
    // The signs decide. A zero x counts as left and a zero y as up, so a drag along one axis
    // is reported as a diagonal on its own side rather than all of them as UpRight.
    const bool left = d.x <= 0.0f;
    const bool up = d.y >= 0.0f;
    // A straight-down drag (0, -30) gives DownLeft and a straight-right one (30, 0) gives UpRight.
    if (left) return up ? SwipeDirection::UpLeft : SwipeDirection::DownLeft;
    return up ? SwipeDirection::UpRight : SwipeDirection::DownRight;
}

void DragSwipeInput::Tick() {
    const glm::vec3 pointer(engine::Input::PointerPosition(), 0.0f);
    if (_inputFrozen) {
        // The freeze runs on whether input is taken or not.
        _currentFreezeTime += engine::Time::DeltaTime();
        if (_currentFreezeTime < _swipeFreezeTime) return;
        // The pointer's place at the end of the freeze becomes the new start, so a finger still
        // held can swipe again without lifting, and movement made during the freeze does not
        // count.
        _initTouchPosition = pointer;
        _currentFreezeTime = 0.0f;
        _inputFrozen = false;
        // A drag resumed later, once input is taken again, starts from its own next frame.
        _anchored = _canTakeInput;
    }
    if (!_canTakeInput) return;
    if (engine::Input::GetMouseButtonDown(0)) {
        if (_hapticsManager) _hapticsManager->PlayHaptic(engine::HapticType::Success);
        _initTouchPosition = pointer;
        _anchored = true;
        return;
    }
    if (!engine::Input::GetMouseButton(0)) return;
    // The button can be held with no start when it was pressed while input was stopped; this frame
    // then only sets the start.
    if (!_anchored) {
        _initTouchPosition = pointer;
        _anchored = true;
        return;
    }
    const glm::vec2 d = ToReferencePixels(glm::vec2(pointer - _initTouchPosition));
    // The squared length is compared, so no square root is needed: with swipeTolerance at 10 the
    // limit is 10000, and the drag must be longer than 100 reference pixels.
    if (d.x * d.x + d.y * d.y > swipeTolerance * 1000.0f) {
        _inputFrozen = true;
        _initTouchPosition = pointer;
        SwipeInputInstaller::SwipeGestureSignal s;
        s.SwipeDirection = DirectionOf(d);
        if (_signalBus) _signalBus->Fire(s);
    }
}

}  // namespace Tamsel
