/*
 * Provides reusable UI pieces: tween presets, a button and an image that play them, dragging, a
 * loading view and a scale-in effect. A preset's Animate works on whatever image it is handed;
 * SimpleButton calls it on a click and SimpleImage at Start. The move, scale and rotate presets
 * share looping and easing through LoopedAnimationUI, and AnimationsCombinedUI passes one call on
 * to a list of presets. LoadUI is the one part that depends on the signal bus.
 */
#include "Tamsel/UIKit.hpp"

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/signal_bus.hpp"
#include "engine/tween_shortcuts.hpp"
#include "engine/ui/ui_tweens.hpp"

namespace Tamsel {

// ---- presets ------------------------------------------------------------------------------------

void AnimationsCombinedUI::Animate(engine::ui::Image& image, float duration, std::function<void()>) {
    // The presets are started together, not one after another. Empty entries are skipped, and so
    // is this object itself, which would otherwise call itself without end.
    for (auto& preset : animations)
        if (AnimationUIBase* p = preset.Get(); p && p != this) p->Animate(image, duration, nullptr);
}

void LoopedAnimationUI::Fields(engine::FieldVisitor& v) {
    v.Field("loops", loops);
    v.Field("loopType", loopType);
    v.Field("ease", ease);
}

// Hands back the tween so that callers can chain OnComplete onto it.
engine::Tween& LoopedAnimationUI::Configure(engine::Tween& tween) const {
    return tween.SetLoops(loops, loopType).SetEase(ease);
}

namespace {
// Calling an empty std::function throws, and SimpleButton and SimpleImage pass nullptr. The
// wrapper turns an empty callback into one that does nothing.
std::function<void()> CallIfSet(std::function<void()> fn) {
    return [fn = std::move(fn)] {
        if (fn) fn();
    };
}
}  // namespace

void MoveAnimationUI::Fields(engine::FieldVisitor& v) {
    // The base call keeps loops, loopType and ease among the visited fields.
    LoopedAnimationUI::Fields(v);
    v.Field("moveFactor", moveFactor);
}

void MoveAnimationUI::Animate(engine::ui::Image& image, float duration,
                              std::function<void()> onCompleteEvent) {
    engine::Transform& t = image.transform();
    // The target is relative to the position at the time of the call: from (10, 0, 0) with a
    // moveFactor of (0, 5, 0) it is (10, 5, 0).
    engine::Tween tween = engine::DoMove(t, t.Position() + moveFactor, duration);
    Configure(tween).OnComplete(CallIfSet(std::move(onCompleteEvent)));
}

void ScaleAnimationUI::Fields(engine::FieldVisitor& v) {
    LoopedAnimationUI::Fields(v);
    v.Field("scaleFactor", scaleFactor);
}

void ScaleAnimationUI::Animate(engine::ui::Image& image, float duration,
                               std::function<void()> onCompleteEvent) {
    // Unlike the move preset, the target is absolute: a factor of 1.2 leads to scale 1.2, whatever
    // the scale was before.
    engine::Tween tween = engine::DoScale(image.transform(), scaleFactor, duration);
    Configure(tween).OnComplete(CallIfSet(std::move(onCompleteEvent)));
}

void TurnRotateAnimationUI::Fields(engine::FieldVisitor& v) {
    LoopedAnimationUI::Fields(v);
    v.Field("angle", angle);
}

void TurnRotateAnimationUI::Animate(engine::ui::Image& image, float duration,
                                    std::function<void()> onCompleteEvent) {
    engine::Ref<engine::Transform> t(&image.transform());
    // The tween gets half the given duration, so 0.4 becomes 0.2. On completion the rotation is
    // set to identity, which also discards any rotation the image had beforehand.
    engine::Tween tween = engine::DoRotate(*t, glm::vec3(0.0f, 0.0f, angle), duration * 0.5f);
    Configure(tween).OnComplete([t, done = std::move(onCompleteEvent)] {
        if (t) t->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        if (done) done();
    });
}

// ---- SimpleButton and SettingsButton ------------------------------------------------------------

void SimpleButton::Fields(engine::FieldVisitor& v) {
    v.Field("animationUI", animationUI);
    v.Field("duration", duration);
    v.Field("button", button);
    v.Field("buttonImage", buttonImage);
}

void SimpleButton::Awake() {
    if (!button) button = GetComponent<engine::ui::Button>();
    if (!buttonImage) buttonImage = GetComponent<engine::ui::Image>();
}

void SimpleButton::OnEnable() {
    if (button) _clickId = button->onClick.AddListener([this] { OnClick(); });
}

void SimpleButton::OnDisable() {
    if (button) button->onClick.RemoveListener(_clickId);
}

void SimpleButton::OnClick() {
    if (animationUI && buttonImage) animationUI->Animate(*buttonImage, duration, nullptr);
}

void SettingsButton::Fields(engine::FieldVisitor& v) {
    SimpleButton::Fields(v);
    v.Field("settingsFillImg", settingsFillImg);
    v.Field("fillDuration", fillDuration);
}

void SettingsButton::OnClick() {
    SimpleButton::OnClick();
    // The flip is local to this button. An owner such as SoundToggle uses SetOn to impose the real
    // state.
    _on = !_on;
    Fill();
}

void SettingsButton::SetOn(bool value) {
    _on = value;
    Fill();
}

void SettingsButton::Fill() {
    if (settingsFillImg) engine::ui::DoFillAmount(*settingsFillImg, _on ? 1.0f : 0.0f, fillDuration);
}

// ---- SimpleImage --------------------------------------------------------------------------------

void SimpleImage::Fields(engine::FieldVisitor& v) {
    v.Field("buttonImage", buttonImage);
    v.Field("animationUI", animationUI);
    v.Field("duration", duration);
}

void SimpleImage::Awake() {
    if (!buttonImage) buttonImage = GetComponent<engine::ui::Image>();
}

void SimpleImage::Start() {
    if (animationUI && buttonImage) animationUI->Animate(*buttonImage, duration, nullptr);
}

// ---- DraggableUI --------------------------------------------------------------------------------

void DraggableUI::Awake() {
    if (!mainCanvas) mainCanvas = GetComponentInParent<engine::ui::Canvas>(true);
    _rectTransform = GetComponent<engine::ui::RectTransform>();
    _canvasGroup = GetComponent<engine::ui::CanvasGroup>();
}

void DraggableUI::OnPointerDown(const engine::ui::PointerEventData&) {}

void DraggableUI::OnBeginDrag(const engine::ui::PointerEventData&) {
    if (engine::ui::CanvasGroup* group = _canvasGroup.Get()) {
        engine::ui::DoFade(*group, 0.6f, 0.1f);
        // While dragged, the element lets raycasts through, so that what lies beneath the pointer
        // can be hit. OnEndDrag restores this.
        group->blocksRaycasts = false;
    }
    if (onDragStart) onDragStart();
}

void DraggableUI::OnDrag(const engine::ui::PointerEventData& e) {
    engine::ui::RectTransform* rect = _rectTransform.Get();
    if (!rect) return;
    const float scale = mainCanvas ? mainCanvas->ScaleFactor() : 1.0f;
    // The pointer delta is divided by the canvas scale to keep the element under the pointer: a
    // delta of 30 at scale 2 moves it by 15. A missing canvas or a scale of 0 counts as 1, which
    // avoids dividing by zero.
    rect->SetAnchoredPosition(rect->AnchoredPosition() + e.delta / (scale != 0.0f ? scale : 1.0f));
}

void DraggableUI::OnEndDrag(const engine::ui::PointerEventData&) {
    if (engine::ui::CanvasGroup* group = _canvasGroup.Get()) {
        engine::ui::DoFade(*group, 1.0f, 0.1f);
        group->blocksRaycasts = true;
    }
    if (onDragEnd) onDragEnd();
}

// ---- LoadUI -------------------------------------------------------------------------------------

void LoadUI::Inject(engine::DiContainer& c) {
    m_signalBus = &c.Resolve<engine::SignalBus>();
    m_gameConfig = &c.Resolve<GameConfig>();
}

void LoadUI::Awake() {
    // A view on the same object takes precedence over an assigned one.
    if (auto* own = GetComponent<engine::ui::UIView>()) view = own;
    if (m_gameConfig && m_gameConfig->visualSettings.showLoadingUI && view) view->Show(true);
}

void LoadUI::OnEnable() {
    if (m_signalBus) m_signalBus->Subscribe<LevelStartSignal, &LoadUI::HideView>(this);
}

void LoadUI::OnDisable() {
    if (m_signalBus) m_signalBus->Unsubscribe<LevelStartSignal, &LoadUI::HideView>(this);
}

void LoadUI::HideView() {
    // A view still in its show animation is hidden too, so a level that starts early does not
    // leave it on screen.
    if (view && (view->IsVisible() || view->IsShowing())) view->Hide();
}

// ---- ScaleInOnEnable ----------------------------------------------------------------------------

void ScaleInOnEnable::Fields(engine::FieldVisitor& v) {
    v.Field("targetScale", targetScale);
    v.Field("duration", duration);
    v.Field("ease", ease);
}

void ScaleInOnEnable::OnEnable() {
    // Starts from whatever scale the transform has when enabled, so growth is visible only if that
    // is below the target.
    engine::DoScale(transform(), targetScale, duration).SetEase(ease);
}

}  // namespace Tamsel
