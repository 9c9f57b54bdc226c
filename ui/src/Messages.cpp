/*
 * Shows brief feedback over the game: a message banner, popups placed at world positions and a
 * gesture image. Each component subscribes to one signal while enabled, and ignores it when its
 * visual setting is off or no config was injected. Popups rotate through a pool of texts and
 * canvas groups paired by index, so several can be visible together. The banner and the gesture
 * image are single objects that a new signal overwrites.
 */
#include "Tamsel/Messages.hpp"

#include "Tamsel/GameConfig.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"
#include "engine/ui/ui_tweens.hpp"

namespace Tamsel {

// ---- GameMessageUI ------------------------------------------------------------------------------

void GameMessageUI::Fields(engine::FieldVisitor& v) {
    v.Field("view", view);
    v.Field("message", message);
}

void GameMessageUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
}

void GameMessageUI::Awake() {
    // Invoke in GameMessage finds the method by this string, so the two names must stay equal.
    RegisterMethod("Hide", [this] { Hide(); });
}

void GameMessageUI::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<GameMessageSignal, &GameMessageUI::GameMessage>(this);
}

void GameMessageUI::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<GameMessageSignal, &GameMessageUI::GameMessage>(this);
}

void GameMessageUI::GameMessage(const GameMessageSignal& signal) {
    // The setting is read for each message, so a change takes effect from the next one.
    if (!_gameConfig || !_gameConfig->visualSettings.showMessage) return;
    if (message) {
        message->text = signal.Message;
        message->color = signal.TextColor;
    }
    if (view) {
        // The view's own auto-hide is turned off so that the two-second Invoke below decides when
        // the banner goes. Hide turns it on again.
        view->autoHideAfterShow = false;
        view->Show();
    }
    Invoke("Hide", 2.0f);
}

// Runs by name two seconds after a message. It leaves auto-hide set to true, whatever the flag was
// before the message.
void GameMessageUI::Hide() {
    if (!view) return;
    view->Hide();
    view->autoHideAfterShow = true;
}

// ---- GamePopupUI --------------------------------------------------------------------------------

void GamePopupUI::Fields(engine::FieldVisitor& v) {
    v.Field("popupTexts", popupTexts);
    v.Field("popupCgs", popupCgs);
    v.Field("defaultOffset", defaultOffset);
    v.Field("duration", duration);
}

void GamePopupUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
}

void GamePopupUI::Awake() {
    _camera = engine::Camera::Main();
    // Pooled texts start out transparent and stay so until ShowPopup gives their slot a message.
    // Empty entries are skipped.
    for (auto& group : popupCgs)
        if (group) group->alpha = 0.0f;
}

void GamePopupUI::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<GamePopupSignal, &GamePopupUI::Popup>(this);
}

void GamePopupUI::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<GamePopupSignal, &GamePopupUI::Popup>(this);
}

void GamePopupUI::Popup(const GamePopupSignal& signal) {
    ShowPopup(signal.WorldPosition, signal.Message, signal.TextColor, signal.PopupAnimation);
}

// Takes the next slot in turn, fills its text and hands over to the chosen animation. The world
// point is projected once, so a popup does not follow its target or the camera afterwards.
void GamePopupUI::ShowPopup(const glm::vec3& worldPosition, const std::string& message,
                            const engine::Color& textColor, PopupAnimation popupAnimation) {
    if (!_gameConfig || !_gameConfig->visualSettings.showPopup) return;
    engine::Camera* camera = _camera.Get();
    // A pool with a text but no group for a slot (or no pool at all) cannot show that slot.
    const int size = static_cast<int>(popupTexts.size());
    if (!camera || size == 0) return;
    // Covers a pool that has become smaller since the last popup.
    if (_lastIndex >= size) _lastIndex = 0;
    const int slot = _lastIndex;
    // With three texts the slots run 0, 1, 2, 0, so a fourth popup takes over the first one's slot
    // even if that is still animating. The index advances before the null check below, so an
    // unusable slot costs one popup and does not block the rest.
    _lastIndex = _lastIndex + 1 >= size ? 0 : _lastIndex + 1;

    engine::ui::Text* text = popupTexts[static_cast<std::size_t>(slot)].Get();
    engine::ui::CanvasGroup* group =
        slot < static_cast<int>(popupCgs.size()) ? popupCgs[static_cast<std::size_t>(slot)].Get() : nullptr;
    if (!text || !group) return;
    const glm::vec3 projected = camera->WorldToScreenPoint(worldPosition);
    // The projected depth is dropped, since only x and y place a text on the screen.
    const glm::vec3 screen(projected.x, projected.y, 0.0f);
    text->transform().SetPosition(screen);
    text->text = message;
    // Earlier animations end with the group at alpha 0, so a reused slot has to be made opaque
    // again.
    group->alpha = 1.0f;
    text->color = textColor;
    switch (popupAnimation) {
        case PopupAnimation::MoveUpAndFade:
            MoveUpAndFade(slot, screen);
            break;
        case PopupAnimation::ScalePop:
            ScalePop(slot, screen);
            break;
        case PopupAnimation::ScaleUpDownAndFade:
            ScaleUpDownAndFade(slot, screen);
            break;
        default:
            break;  // unknown kinds stand still, fully opaque
    }
}

// Relies on ShowPopup having checked that the slot has both a text and a group. From (100, 200, 0)
// with an offset of (0, 50, 0) the text ends at (100, 250, 0), fully faded on arrival.
void GamePopupUI::MoveUpAndFade(int slot, const glm::vec3& screenPos) {
    auto& text = *popupTexts[static_cast<std::size_t>(slot)];
    auto& group = *popupCgs[static_cast<std::size_t>(slot)];
    engine::DoMove(text.transform(), screenPos + defaultOffset, duration);
    engine::ui::DoFade(group, 0.0f, duration);
}

// Grows from nothing and shrinks back, each taking half the duration: with a duration of 1, 0.5 up
// and 0.5 down. The position is ignored because ShowPopup has already placed the text.
void GamePopupUI::ScalePop(int slot, const glm::vec3&) {
    auto& text = *popupTexts[static_cast<std::size_t>(slot)];
    // The callbacks run after this method has returned, when the objects may be gone. They
    // therefore capture refs that can be tested, not plain references.
    engine::Ref<engine::Transform> t(&text.transform());
    engine::Ref<engine::ui::CanvasGroup> group(popupCgs[static_cast<std::size_t>(slot)]);
    const float half = duration * 0.5f;
    t->SetLocalScale(glm::vec3(0.0f));
    engine::DoScale(*t, glm::vec3(1.0f), half).SetEase(engine::Ease::InBounce).OnComplete([t, group, half] {
        if (!t) return;
        engine::DoScale(*t, glm::vec3(0.0f), half).SetEase(engine::Ease::InBounce).OnComplete([group] {
            if (group) group->alpha = 0.0f;
        });
    });
}

void GamePopupUI::ScaleUpDownAndFade(int slot, const glm::vec3& screenPos) {
    auto& text = *popupTexts[static_cast<std::size_t>(slot)];
    auto& group = *popupCgs[static_cast<std::size_t>(slot)];
    // Replaces the position set by ShowPopup with one that is half the offset further on. Growth
    // ends at half the duration while the fade uses all of it, so the text is at full size for the
    // second half.
    text.transform().SetPosition(screenPos + defaultOffset * 0.5f);
    text.transform().SetLocalScale(glm::vec3(0.0f));
    engine::DoScale(text.transform(), 1.0f, duration * 0.5f);
    engine::ui::DoFade(group, 0.0f, duration);
}

void GamePopupUI::ShowPopupDebug(const glm::vec3&) {
    // Ignores its argument and sends a black "Debug" text to the world origin. It passes through
    // the same checks as a real popup, so popups must be switched on in the settings.
    ShowPopup(glm::vec3(0.0f), "Debug", engine::Color{0.0f, 0.0f, 0.0f, 1.0f}, PopupAnimation::MoveUpAndFade);
}

// ---- GameGestureUI ------------------------------------------------------------------------------

void GameGestureUI::Fields(engine::FieldVisitor& v) {
    v.Field("cursorSprite", cursorSprite);
    v.Field("tapSprite", tapSprite);
    v.Field("dragSprite", dragSprite);
    v.Field("swipeSprite", swipeSprite);
    v.Field("spriteRenderer", spriteRenderer);
}

void GameGestureUI::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _gameConfig = &c.Resolve<GameConfig>();
}

void GameGestureUI::Awake() {
    _camera = engine::Camera::Main();
    const bool show = _gameConfig && _gameConfig->visualSettings.showGestures;
    // With gestures off, the image object is deactivated and the call below returns early. With
    // gestures on, that call clears the image, so nothing shows before the first signal.
    if (!show && spriteRenderer) spriteRenderer->gameObject().SetActive(false);
    UpdateGesture(GestureType::None, glm::vec3(0.0f));
}

void GameGestureUI::OnEnable() {
    if (_signalBus) _signalBus->Subscribe<GameGestureSignal, &GameGestureUI::GestureUpdateSignal>(this);
}

void GameGestureUI::OnDisable() {
    if (_signalBus) _signalBus->Unsubscribe<GameGestureSignal, &GameGestureUI::GestureUpdateSignal>(this);
}

void GameGestureUI::GestureUpdateSignal(const GameGestureSignal& signal) {
    UpdateGesture(signal.GestureType, signal.ScreenPosition);
}

void GameGestureUI::UpdateGesture(GestureType gestureType, const glm::vec3& screenPosition) {
    if (!_gameConfig || !_gameConfig->visualSettings.showGestures) return;
    engine::ui::Image* image = spriteRenderer.Get();
    if (!image) return;
    image->transform().SetPosition(screenPosition);
    // Enabled ahead of the switch because an earlier None may have disabled it; the None case
    // turns it off again.
    image->SetEnabled(true);
    switch (gestureType) {
        case GestureType::None:
            image->sprite.clear();
            image->SetEnabled(false);
            break;
        case GestureType::Cursor:
            image->sprite = cursorSprite;
            break;
        case GestureType::Tap:
            image->sprite = tapSprite;
            break;
        case GestureType::Drag:
            image->sprite = dragSprite;
            break;
        case GestureType::SwipeUp: {
            image->sprite = swipeSprite;
            image->transform().SetPosition(screenPosition);
            // The slide starts where the image now stands and ends 200 higher, so (300, 400) goes
            // to (300, 600) in half a second. The sprite is cleared on arrival, if the image still
            // exists.
            const glm::vec3 from = image->transform().Position();
            engine::Ref<engine::ui::Image> ref(image);
            engine::DoMove(image->transform(), from + glm::vec3(0.0f, 200.0f, 0.0f), 0.5f).OnComplete([ref] {
                if (ref) ref->sprite.clear();
            });
            break;
        }
        case GestureType::SwipeDown:
        case GestureType::SwipeLeft:
        case GestureType::SwipeRight:
            image->sprite = swipeSprite;
            break;
        default:
            break;
    }
}

}  // namespace Tamsel
