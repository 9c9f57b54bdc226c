/*
 * Shows and hides UI views with move, scale and fade animations, and drives progress displays. A
 * view records its rest pose once, then goes through Showing to Visible or Hiding to Hidden. Play
 * starts a tween for each enabled channel plus a delayed call to Finish, which settles the tweens,
 * sets the final state and raises the event. The progressor clamps a value, optionally tweens to
 * it, and sends each step through Write to its images, text and listeners.
 */
#include "engine/ui/view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_tweens.hpp"

namespace engine::ui {

// Takes the longest delay plus duration among the enabled channels: a move of 0.1 + 0.3 and a fade
// of 0 + 0.5 give 0.5. Play uses it to time Finish.
float ViewAnimation::Duration() const {
    float d = 0.0f;
    if (move.enabled) d = std::max(d, move.delay + move.duration);
    if (scale.enabled) d = std::max(d, scale.delay + scale.duration);
    if (fade.enabled) d = std::max(d, fade.delay + fade.duration);
    return d;
}

void UIView::Fields(FieldVisitor& v) {
    v.Field("showAnimation", showAnimation);
    v.Field("hideAnimation", hideAnimation);
    v.Field("startHidden", startHidden);
    v.Field("autoHideAfterShow", autoHideAfterShow);
    v.Field("autoHideAfterShowDelay", autoHideAfterShowDelay);
    v.Field("unscaledTime", unscaledTime);
}

void UIView::Awake() {
    Capture();
}

void UIView::Capture() {
    // The pose is read once, before an animation displaces it; a later reading could take a
    // half-hidden pose as rest. Show and Hide also call this, which covers a call made before
    // Awake.
    if (captured_) return;
    captured_ = true;
    // Must come before restAlpha_ is read below, so that a newly added group supplies the rest
    // alpha.
    if (!GetComponent<CanvasGroup>() && (showAnimation.fade.enabled || hideAnimation.fade.enabled))
        gameObject().AddComponent<CanvasGroup>();
    if (const RectTransform* r = GetComponent<RectTransform>()) restPosition_ = r->AnchoredPosition();
    restScale_ = transform().LocalScale();
    if (const CanvasGroup* g = GetComponent<CanvasGroup>()) restAlpha_ = g->alpha;
    if (startHidden) {
        ApplyHidden(hideAnimation);
        state_ = Visibility::Hidden;
    }
}

void UIView::OnDestroy() {
    KillTweens();
    autoHide_.Kill();
}

void UIView::KillTweens() {
    // Reaches the channel tweens, which Play gave this view as target; finish_ is given no target
    // there and is killed through its own handle.
    Tweens::Kill(this);
    finish_.Kill();
    finish_ = Tween{};
}

void UIView::ApplyRest() {
    if (RectTransform* r = GetComponent<RectTransform>()) r->SetAnchoredPosition(restPosition_);
    transform().SetLocalScale(restScale_);
    if (CanvasGroup* g = GetComponent<CanvasGroup>()) g->alpha = restAlpha_;
}

void UIView::ApplyHidden(const ViewAnimation& anim) {
    if (RectTransform* r = GetComponent<RectTransform>(); r && anim.move.enabled)
        r->SetAnchoredPosition(restPosition_ + anim.move.offset);
    if (anim.scale.enabled) transform().SetLocalScale(anim.scale.value);
    if (CanvasGroup* g = GetComponent<CanvasGroup>(); g && anim.fade.enabled) g->alpha = anim.fade.alpha;
}

void UIView::Show(bool instant) {
    if (state_ == Visibility::Visible || state_ == Visibility::Showing) return;
    Capture();
    // Read after Capture, which can set the state to Hidden, and before the state is overwritten
    // below.
    const bool fromHidden = state_ == Visibility::Hidden;
    KillTweens();
    autoHide_.Kill();
    state_ = Visibility::Showing;
    onShowStarted.Invoke();
    if (state_ != Visibility::Showing) return;  // a listener changed its mind
    if (instant || !showAnimation.Any() || showAnimation.Duration() <= 0.0f) {
        ApplyRest();
        Finish(true);
        return;
    }
    if (fromHidden) {
        // Rest comes first because the hide animation may have changed channels that the show does
        // not animate, such as an offset when showing only fades.
        ApplyRest();
        ApplyHidden(showAnimation);  // the show animation's start values
    } else {
        // turning round mid-hide: channels the show does not animate go straight back to rest
        const ViewAnimation& s = showAnimation;
        if (RectTransform* r = GetComponent<RectTransform>(); r && !s.move.enabled)
            r->SetAnchoredPosition(restPosition_);
        if (!s.scale.enabled) transform().SetLocalScale(restScale_);
        if (CanvasGroup* g = GetComponent<CanvasGroup>(); g && !s.fade.enabled) g->alpha = restAlpha_;
    }
    Play(showAnimation, true);
}

void UIView::Hide(bool instant) {
    if (state_ == Visibility::Hidden || state_ == Visibility::Hiding) return;
    Capture();
    KillTweens();
    autoHide_.Kill();
    state_ = Visibility::Hiding;
    onHideStarted.Invoke();
    // A listener may have called Show during the event; that call then owns the state.
    if (state_ != Visibility::Hiding) return;
    if (instant || !hideAnimation.Any() || hideAnimation.Duration() <= 0.0f) {
        ApplyHidden(hideAnimation);
        Finish(false);
        return;
    }
    Play(hideAnimation, false);
}

void UIView::Play(const ViewAnimation& anim, bool showing) {
    auto style = [this](Tween t, float delay, Ease ease) {
        t.SetDelay(delay).SetEase(ease).SetUpdate(unscaledTime).SetTarget(this);
    };
    if (RectTransform* r = GetComponent<RectTransform>(); r && anim.move.enabled) {
        const Vec2 end = showing ? restPosition_ : restPosition_ + anim.move.offset;
        style(DoAnchorPos(*r, end, anim.move.duration), anim.move.delay, anim.move.ease);
    }
    if (anim.scale.enabled) {
        const Vec3 end = showing ? restScale_ : anim.scale.value;
        style(engine::DoScale(transform(), end, anim.scale.duration), anim.scale.delay, anim.scale.ease);
    }
    if (CanvasGroup* g = GetComponent<CanvasGroup>(); g && anim.fade.enabled) {
        const float end = showing ? restAlpha_ : anim.fade.alpha;
        style(DoFade(*g, end, anim.fade.duration), anim.fade.delay, anim.fade.ease);
    }
    Ref<UIView> self(this);
    finish_ = Tweens::DelayedCall(anim.Duration(),
                                  [self, showing] {
                                      if (UIView* v = self.Get()) {
                                          // Clears the handle first, since this call is already
                                          // running and a listener in Finish may start a new
                                          // animation that stores its own finish_.
                                          v->finish_ = Tween{};
                                          v->Finish(showing);
                                      }
                                  })
                  .SetUpdate(unscaledTime)
                  .SetLink([self] { return static_cast<bool>(self); });
}

void UIView::Finish(bool showing) {
    Tweens::Kill(this, true);  // every channel lands exactly on its end value
    // Set before the events, so that listeners see the final state and can call Show or Hide
    // themselves.
    state_ = showing ? Visibility::Visible : Visibility::Hidden;
    if (!showing) {
        onHideFinished.Invoke();
        return;
    }
    onShowFinished.Invoke();
    // A listener may have hidden the view again, in which case no timer is wanted.
    if (state_ != Visibility::Visible || !autoHideAfterShow) return;
    Ref<UIView> self(this);
    autoHide_ = Tweens::DelayedCall(std::max(0.0f, autoHideAfterShowDelay),
                                    [self] {
                                        UIView* v = self.Get();
                                        if (!v) return;
                                        v->autoHide_ = Tween{};
                                        // Tested again because both conditions can change during
                                        // the wait.
                                        if (v->autoHideAfterShow && v->IsVisible()) v->Hide();
                                    })
                    .SetUpdate(unscaledTime)
                    .SetLink([self] { return static_cast<bool>(self); });
}

// ---- progressor -------------------------------------------------------------------------------

void UIProgressor::Fields(FieldVisitor& v) {
    v.Field("minValue", minValue);
    v.Field("maxValue", maxValue);
    v.Field("startValue", startValue);
    v.Field("animateValue", animateValue);
    v.Field("duration", duration);
    v.Field("ease", ease);
    v.Field("unscaledTime", unscaledTime);
    v.Field("fillImages", fillImages);
    v.Field("percentText", percentText);
}

void UIProgressor::Awake() {
    target_ = Clamp(startValue);
    // Also raises onValueChanged for the start value.
    Write(target_);
}

float UIProgressor::Clamp(float value) const {
    // The bounds are sorted because std::clamp needs low <= high, while minValue may exceed
    // maxValue.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!std::isfinite(value)) return lo;
    return std::clamp(value, lo, hi);
}

float UIProgressor::Progress() const {
    const float span = maxValue - minValue;
    // An empty range counts as complete, which also avoids dividing by zero.
    if (std::abs(span) < 1e-12f) return 1.0f;
    // The signed span lets a reversed range work: min 100, max 0 and value 25 give -75 / -100 =
    // 0.75.
    return std::clamp((value_ - minValue) / span, 0.0f, 1.0f);
}

void UIProgressor::Write(float value) {
    // Stored first because Progress reads value_; a progress of 0.256 is shown as 26%.
    value_ = value;
    const float p = Progress();
    for (const auto& ref : fillImages)
        if (Image* img = ref.Get()) img->fillAmount = p;
    if (Text* t = percentText.Get())
        t->text = std::to_string(static_cast<int>(std::lround(p * 100.0f))) + "%";
    onValueChanged.Invoke(value_);
}

void UIProgressor::SetValue(float value) {
    target_ = Clamp(value);
    // Stops the previous tween so that two do not write at once; the new one starts from the
    // current value_, not from the old target.
    tween_.Kill();
    if (!animateValue || duration <= 0.0f) {
        Write(target_);
        return;
    }
    Ref<UIProgressor> self(this);
    tween_ = Tweens::To([self] { return self ? self->value_ : 0.0f; },
                        [self](const float& v) {
                            if (UIProgressor* p = self.Get()) p->Write(v);
                        },
                        target_, duration)
                 .SetEase(ease)
                 .SetUpdate(unscaledTime);
    LinkTo(tween_, *this);
}

void UIProgressor::SetValueInstant(float value) {
    // Comes before the write, otherwise a running tween would overwrite the value on its next
    // step.
    tween_.Kill();
    target_ = Clamp(value);
    Write(target_);
}

}  // namespace engine::ui
