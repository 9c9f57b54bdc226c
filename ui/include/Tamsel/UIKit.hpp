#pragma once
// The UI kit: animation presets for images, buttons and images that play them, a toggle
// button with an animated fill, a draggable element, the loading view, and a pop-in helper.
//
// Presets are shared designer data. Here they are components on a presets object of the UI
// scene, and widgets point at them by reference, so any number of widgets share one preset.
#include <functional>
#include <vector>

#include "engine/container.hpp"
#include "engine/ease.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/view.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel {

struct GameConfig;

/// An animation preset played on an image.
class AnimationUIBase : public engine::Component {
  public:
    /// Plays the preset on the image's transform over `duration` seconds; `onCompleteEvent` may be empty.
    virtual void Animate(engine::ui::Image& image, float duration, std::function<void()> onCompleteEvent) = 0;
};

/// Several presets at once, side by side.
class AnimationsCombinedUI : public AnimationUIBase {
  public:
    WF_COMPONENT("Tamsel::AnimationsCombinedUI")
    std::vector<engine::Ref<AnimationUIBase>> animations;
    void Fields(engine::FieldVisitor& v) override { v.Field("animations", animations); }
    /// Plays every preset of the list with the same image and duration (no completion callbacks).
    void Animate(engine::ui::Image& image, float duration, std::function<void()> onCompleteEvent) override;
};

/// Shared loop settings of the single-motion presets.
class LoopedAnimationUI : public AnimationUIBase {
  public:
    void Fields(engine::FieldVisitor& v) override;

  protected:
    int loops = 2;
    engine::LoopType loopType = engine::LoopType::Yoyo;
    engine::Ease ease = engine::Ease::Linear;
    engine::Tween& Configure(engine::Tween& tween) const;
};

/// Moves the image by an offset (pixels) and back.
class MoveAnimationUI : public LoopedAnimationUI {
  public:
    WF_COMPONENT("Tamsel::MoveAnimationUI")
    glm::vec3 moveFactor{0.0f};
    void Fields(engine::FieldVisitor& v) override;
    void Animate(engine::ui::Image& image, float duration, std::function<void()> onCompleteEvent) override;
};

/// Scales the image to a uniform factor and back.
class ScaleAnimationUI : public LoopedAnimationUI {
  public:
    WF_COMPONENT("Tamsel::ScaleAnimationUI")
    float scaleFactor = 1.2f;
    void Fields(engine::FieldVisitor& v) override;
    void Animate(engine::ui::Image& image, float duration, std::function<void()> onCompleteEvent) override;
};

/// Turns the image about its forward axis by `angle` degrees and back, then snaps to no rotation.
class TurnRotateAnimationUI : public LoopedAnimationUI {
  public:
    WF_COMPONENT("Tamsel::TurnRotateAnimationUI")
    float angle = -30.0f;
    void Fields(engine::FieldVisitor& v) override;
    void Animate(engine::ui::Image& image, float duration, std::function<void()> onCompleteEvent) override;
};

/// A button that plays a preset on its image when clicked.
class SimpleButton : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::SimpleButton")
    engine::Ref<AnimationUIBase> animationUI;
    /// Seconds.
    float duration = 0.2f;
    engine::Ref<engine::ui::Button> button;
    engine::Ref<engine::ui::Image> buttonImage;

    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    /// Click listener: plays the preset on the button image.
    virtual void OnClick();

  private:
    engine::ui::UiEvent<>::Id _clickId = 0;
};

/// A toggle: each click flips it and tweens its fill image to full or empty.
class SettingsButton : public SimpleButton {
  public:
    WF_COMPONENT("Tamsel::SettingsButton")
    engine::Ref<engine::ui::Image> settingsFillImg;
    /// Seconds.
    float fillDuration = 0.5f;

    void Fields(engine::FieldVisitor& v) override;
    /// On or off.
    bool On() const { return _on; }
    /// Stores the state and tweens the fill, without playing the preset.
    void SetOn(bool value);

  protected:
    void OnClick() override;

  private:
    void Fill();
    bool _on = false;
};

/// An image that plays a preset on its first frame.
class SimpleImage : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::SimpleImage")
    engine::Ref<engine::ui::Image> buttonImage;
    engine::Ref<AnimationUIBase> animationUI;
    /// Seconds.
    float duration = 0.2f;

    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
    void Start() override;
};

/// An element the finger drags around; translucent and see-through for the pointer while dragged.
class DraggableUI : public engine::Component,
                    public engine::ui::IPointerDownHandler,
                    public engine::ui::IBeginDragHandler,
                    public engine::ui::IDragHandler,
                    public engine::ui::IEndDragHandler {
  public:
    WF_COMPONENT("Tamsel::DraggableUI")
    engine::Ref<engine::ui::Canvas> mainCanvas;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    void Fields(engine::FieldVisitor& v) override { v.Field("mainCanvas", mainCanvas); }
    void OnPointerDown(const engine::ui::PointerEventData& e) override;
    void OnBeginDrag(const engine::ui::PointerEventData& e) override;
    void OnDrag(const engine::ui::PointerEventData& e) override;
    void OnEndDrag(const engine::ui::PointerEventData& e) override;

  protected:
    void Awake() override;

  private:
    engine::Ref<engine::ui::RectTransform> _rectTransform;
    engine::Ref<engine::ui::CanvasGroup> _canvasGroup;
};

/// The loading view: shown at creation when the configuration asks, hidden at level start.
class LoadUI : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel::LoadUI")
    engine::Ref<engine::ui::UIView> view;

    void Fields(engine::FieldVisitor& v) override { v.Field("view", view); }
    void Inject(engine::DiContainer& c) override;
    /// Level-start handler: hides the view (animated) when it is showing.
    void HideView();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* m_signalBus = nullptr;
    GameConfig* m_gameConfig = nullptr;
};

/// Scene helper: tweens its object's scale to `targetScale` whenever the object becomes active
/// (the win screen's button comes back at scale 0 and grows in this way).
class ScaleInOnEnable : public engine::Component {
  public:
    WF_COMPONENT("Tamsel::ScaleInOnEnable")
    float targetScale = 1.0f;
    /// Seconds.
    float duration = 0.3f;
    engine::Ease ease = engine::Ease::OutBack;

    void Fields(engine::FieldVisitor& v) override;

  protected:
    void OnEnable() override;
};

}  // namespace Tamsel

WF_ENUM_NAMES(engine::LoopType, {"Restart", engine::LoopType::Restart}, {"Yoyo", engine::LoopType::Yoyo},
              {"Incremental", engine::LoopType::Incremental});
