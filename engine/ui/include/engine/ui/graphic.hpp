#pragma once
// Things a canvas draws: images and text labels. Each needs a RectTransform on its object
// (one is added when missing). A graphic is drawn while it is enabled and its object active,
// unless a hidden view above it hides it; it takes the pointer while raycastTarget is set.
#include <string>
#include <vector>

#include "engine/ease.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/record_codec.hpp"

namespace engine::ui {

class RectTransform;

class Graphic : public Component {
  public:
    /// Tint (images) or text colour; its alpha multiplies with the canvas groups above.
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    /// Takes part in pointer raycasts.
    bool raycastTarget = true;

    void Fields(FieldVisitor& v) override {
        v.Field("color", color);
        v.Field("raycastTarget", raycastTarget);
    }
    /// The RectTransform beside this graphic (null only before Awake on an object without one).
    RectTransform* Rect() const;

  protected:
    void Awake() override;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
  public:
    WF_COMPONENT("Engine::UI::Image")
    /// Sprite asset name; empty draws a plain rectangle of the colour.
    std::string sprite;
    /// Filled images draw only fillAmount of themselves.
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// 0..1 of the image drawn when filled (values outside are clamped when drawn).
    float fillAmount = 1.0f;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    /// Radial fills run clockwise when true.
    bool fillClockwise = true;

    void Fields(FieldVisitor& v) override {
        Graphic::Fields(v);
        v.Field("sprite", sprite);
        v.Field("type", type);
        v.Field("fillMethod", fillMethod);
        v.Field("fillAmount", fillAmount);
        v.Field("fillOrigin", fillOrigin);
        v.Field("fillClockwise", fillClockwise);
    }
};

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Graphic {
  public:
    WF_COMPONENT("Engine::UI::Text")
    std::string text;
    /// Font asset name.
    std::string font = "Default";
    /// Size in canvas units.
    float fontSize = 36.0f;
    TextAlignment alignment = TextAlignment::MiddleCenter;

    void Fields(FieldVisitor& v) override {
        Graphic::Fields(v);
        v.Field("text", text);
        v.Field("font", font);
        v.Field("fontSize", fontSize);
        v.Field("alignment", alignment);
    }
    /// Multiplier of the drawn size about the pivot (animated labels change it).
    virtual float DrawScale() const { return 1.0f; }
    /// Multiplier of the drawn opacity (animated labels change it).
    virtual float DrawAlpha() const { return 1.0f; }
    /// The part of the text that is drawn (animated labels reveal it character by character).
    virtual std::string_view DrawnText() const { return text; }
};

/// One step of a text animation: the label reaches these values at the end of `duration`.
struct TextAnimationStep {
    static constexpr bool kDesignerRecord = true;
    /// Seconds this step takes (for the first step: how long its values hold).
    float duration = 0.25f;
    /// Uniform size multiplier about the pivot.
    float scale = 1.0f;
    /// Opacity multiplier 0..1.
    float alpha = 1.0f;
    /// Fraction 0..1 of the characters shown.
    float reveal = 1.0f;
    Ease ease = Ease::OutQuad;

    void Fields(FieldVisitor& v) {
        v.Field("duration", duration);
        v.Field("scale", scale);
        v.Field("alpha", alpha);
        v.Field("reveal", reveal);
        v.Field("ease", ease);
    }
};

/// A text label that plays a designer-made animation of size, opacity and revealed characters.
/// Play() starts from the first step's values; each later step moves from the previous step's
/// values to its own over its duration with its ease. When the last step ends the values hold
/// (or the animation starts over when `loop` is set). Without steps nothing changes.
class AnimatedText : public Text {
  public:
    WF_COMPONENT("Engine::UI::AnimatedText")
    std::vector<TextAnimationStep> steps;
    /// Plays whenever the component becomes enabled.
    bool playOnEnable = false;
    bool loop = false;
    /// Runs on real time instead of game time.
    bool unscaledTime = false;

    void Fields(FieldVisitor& v) override {
        Text::Fields(v);
        v.Field("steps", steps);
        v.Field("playOnEnable", playOnEnable);
        v.Field("loop", loop);
        v.Field("unscaledTime", unscaledTime);
    }
    /// Restarts the animation from its first step, after `delay` seconds (holding the first step).
    void Play(float delay = 0.0f);
    /// Stops where it is (the current values hold).
    void Stop() { playing_ = false; }
    /// Jumps to the end: the last step's values.
    void Complete();
    bool IsPlaying() const { return playing_; }
    /// Seconds since Play (delay included).
    float Elapsed() const { return elapsed_; }

    float DrawScale() const override { return scale_; }
    float DrawAlpha() const override { return alpha_; }
    std::string_view DrawnText() const override;

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    void Sample(float t);
    float TotalDuration() const;
    bool playing_ = false;
    float elapsed_ = 0.0f;
    float delay_ = 0.0f;
    float scale_ = 1.0f;
    float alpha_ = 1.0f;
    float reveal_ = 1.0f;
};

/// Number of characters (UTF-8 code points) in a text.
std::size_t CharacterCount(std::string_view text);
/// The first `count` characters (UTF-8 code points) of a text.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

}  // namespace engine::ui

WF_ENUM_NAMES(engine::ui::ImageType, {"Simple", engine::ui::ImageType::Simple},
              {"Filled", engine::ui::ImageType::Filled});
WF_ENUM_NAMES(engine::ui::FillMethod, {"Horizontal", engine::ui::FillMethod::Horizontal},
              {"Vertical", engine::ui::FillMethod::Vertical},
              {"Radial360", engine::ui::FillMethod::Radial360});
WF_ENUM_NAMES(engine::ui::TextAlignment, {"UpperLeft", engine::ui::TextAlignment::UpperLeft},
              {"UpperCenter", engine::ui::TextAlignment::UpperCenter},
              {"UpperRight", engine::ui::TextAlignment::UpperRight},
              {"MiddleLeft", engine::ui::TextAlignment::MiddleLeft},
              {"MiddleCenter", engine::ui::TextAlignment::MiddleCenter},
              {"MiddleRight", engine::ui::TextAlignment::MiddleRight},
              {"LowerLeft", engine::ui::TextAlignment::LowerLeft},
              {"LowerCenter", engine::ui::TextAlignment::LowerCenter},
              {"LowerRight", engine::ui::TextAlignment::LowerRight});
