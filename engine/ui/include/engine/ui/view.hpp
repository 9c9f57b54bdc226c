#pragma once
// Views (screens and panels shown and hidden with designer animations) and the progress
// indicator.
#include <string>
#include <vector>

#include "engine/ease.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"
#include "engine/ui/record_codec.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine::ui {

class Image;
class Text;

/// The move channel of a view animation.
struct ViewMove {
    static constexpr bool kDesignerRecord = true;
    bool enabled = false;
    /// Offset from the view's rest anchored position, canvas units: shows come from it, hides go to it.
    Vec2 offset{0.0f, -1920.0f};
    float duration = 0.3f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    void Fields(FieldVisitor& v) {
        v.Field("enabled", enabled);
        v.Field("offset", offset);
        v.Field("duration", duration);
        v.Field("delay", delay);
        v.Field("ease", ease);
    }
};
/// The scale channel of a view animation.
struct ViewScale {
    static constexpr bool kDesignerRecord = true;
    bool enabled = false;
    /// Local scale shows start from and hides end on (the rest scale is the other end).
    Vec3 value{0.0f, 0.0f, 1.0f};
    float duration = 0.3f;
    float delay = 0.0f;
    Ease ease = Ease::OutBack;
    void Fields(FieldVisitor& v) {
        v.Field("enabled", enabled);
        v.Field("value", value);
        v.Field("duration", duration);
        v.Field("delay", delay);
        v.Field("ease", ease);
    }
};
/// The fade channel of a view animation (opacity of the view's canvas group).
struct ViewFade {
    static constexpr bool kDesignerRecord = true;
    bool enabled = false;
    /// Opacity shows start from and hides end on (the rest opacity is the other end).
    float alpha = 0.0f;
    float duration = 0.3f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    void Fields(FieldVisitor& v) {
        v.Field("enabled", enabled);
        v.Field("alpha", alpha);
        v.Field("duration", duration);
        v.Field("delay", delay);
        v.Field("ease", ease);
    }
};
/// A show or hide animation: any of move, scale and fade, running side by side.
struct ViewAnimation {
    static constexpr bool kDesignerRecord = true;
    ViewMove move;
    ViewScale scale;
    ViewFade fade;
    void Fields(FieldVisitor& v) {
        v.Field("move", move);
        v.Field("scale", scale);
        v.Field("fade", fade);
    }
    /// Seconds until the last enabled channel ends (0 when none is enabled).
    float Duration() const;
    bool Any() const { return move.enabled || scale.enabled || fade.enabled; }
};

enum class Visibility { Visible, Showing, Hiding, Hidden };

/// A screen or panel. Its rest state (anchored position, local scale, canvas-group opacity)
/// is taken in Awake. Show and Hide play the designer animations (or jump, when instant or
/// when the animation has no channel). A hidden view and everything below it is neither drawn
/// nor hit by the pointer; its objects stay active.
///   Show while visible or showing, or Hide while hidden or hiding, does nothing.
///   Show while hiding (or Hide while showing) turns round from the current values.
/// Events: onShowStarted, onShowFinished, onHideStarted, onHideFinished (instant ones fire
/// both at once). With autoHideAfterShow set, a finished show hides the view (animated)
/// autoHideAfterShowDelay seconds later, unless it was hidden or shown again meanwhile or
/// the setting was switched off.
class UIView : public Component {
  public:
    WF_COMPONENT("Engine::UI::UIView")
    ViewAnimation showAnimation;
    ViewAnimation hideAnimation;
    /// Starts hidden (instantly, no events) when first awake.
    bool startHidden = false;
    bool autoHideAfterShow = false;
    /// Seconds after a finished show.
    float autoHideAfterShowDelay = 3.0f;
    /// Animations and the automatic hide run on real time instead of game time.
    bool unscaledTime = false;

    UiEvent<> onShowStarted;
    UiEvent<> onShowFinished;
    UiEvent<> onHideStarted;
    UiEvent<> onHideFinished;

    void Fields(FieldVisitor& v) override;

    /// Shows animated, or at once when `instant`.
    void Show(bool instant = false);
    /// Hides animated, or at once when `instant`.
    void Hide(bool instant = false);
    Visibility State() const { return state_; }
    bool IsVisible() const { return state_ == Visibility::Visible; }
    bool IsShowing() const { return state_ == Visibility::Showing; }
    bool IsHiding() const { return state_ == Visibility::Hiding; }
    bool IsHidden() const { return state_ == Visibility::Hidden; }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void Capture();
    void Play(const ViewAnimation& anim, bool showing);
    void ApplyRest();
    void ApplyHidden(const ViewAnimation& anim);
    void Finish(bool showing);
    void KillTweens();
    Visibility state_ = Visibility::Visible;
    bool captured_ = false;
    Vec2 restPosition_{0.0f};
    Vec3 restScale_{1.0f};
    float restAlpha_ = 1.0f;
    Tween finish_;
    Tween autoHide_;
};

/// An indicator that moves to a value (animated or at once) and shows it on image fills.
class UIProgressor : public Component {
  public:
    WF_COMPONENT("Engine::UI::UIProgressor")
    float minValue = 0.0f;
    float maxValue = 1.0f;
    /// Value at start.
    float startValue = 0.0f;
    /// SetValue animates when true (and duration > 0), jumps when false.
    bool animateValue = true;
    float duration = 0.5f;
    Ease ease = Ease::OutQuad;
    bool unscaledTime = false;
    /// Images whose fill amount shows the progress (0..1 between minValue and maxValue).
    std::vector<Ref<Image>> fillImages;
    /// Label showing the progress as a whole percentage ("45%"), optional.
    Ref<Text> percentText;

    /// Called with the current value each time it changes.
    UiEvent<float> onValueChanged;

    void Fields(FieldVisitor& v) override;

    /// Moves to a value (clamped to minValue..maxValue), animated as the settings say.
    void SetValue(float value);
    /// Jumps to a value (clamped).
    void SetValueInstant(float value);
    /// The value now (mid-animation too).
    float Value() const { return value_; }
    /// The value it is moving to.
    float TargetValue() const { return target_; }
    /// Value() as a fraction 0..1 between minValue and maxValue.
    float Progress() const;
    bool IsAnimating() const { return tween_.IsActive(); }

  protected:
    void Awake() override;
    void OnDestroy() override { tween_.Kill(); }

  private:
    void Write(float value);
    float Clamp(float value) const;
    float value_ = 0.0f;
    float target_ = 0.0f;
    Tween tween_;
};

}  // namespace engine::ui

WF_ENUM_NAMES(engine::ui::Visibility, {"Visible", engine::ui::Visibility::Visible},
              {"Showing", engine::ui::Visibility::Showing}, {"Hiding", engine::ui::Visibility::Hiding},
              {"Hidden", engine::ui::Visibility::Hidden});
