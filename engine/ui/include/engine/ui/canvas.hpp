#pragma once
// Screen-space overlay canvases, their scaler, and canvas groups.
//
// A root canvas (a Canvas with no canvas above it) covers the screen. Its rectangle is the
// screen size divided by the scale factor, in canvas units; its Transform is kept at the
// screen centre with the scale factor as its scale, so world positions under it are screen
// pixels (origin bottom-left). The canvas follows the screen size in its LateUpdate, in the
// event system's update and whenever a draw list is built; Canvas::RefreshAll() does it at
// once (after Input::SetScreenSize in the middle of a frame).
//
// Layout is redone only when something it depends on changed since the canvas last laid
// out: a rectangle's anchors, pivot or size (detail::LayoutChanged), the hierarchy, the
// components, active or enabled flags of any object (GameObject::StructureVersion), the
// screen size or the scale factor. Moving a transform needs no layout: a rectangle reads
// its anchored position back from the transform whenever it is asked.
//
// Scale factor (CanvasScaler):
//   ConstantPixelSize:   scaleFactor as given (1 = one canvas unit per pixel).
//   ScaleWithScreenSize: 2 ^ lerp(log2(width / refWidth), log2(height / refHeight), match):
//                        match 0 follows the width, 1 the height, 0.5 the geometric middle.
//   The defaults are ScaleWithScreenSize, reference 1080 x 1920, match 0 (width): a portrait
//   layout keeps its width on every phone and grows or shrinks in height.
// Without a CanvasScaler the scale factor is 1.
#include <cstdint>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine::ui {

class RectTransform;

class Canvas : public Component {
  public:
    WF_COMPONENT("Engine::UI::Canvas")
    /// Root canvases draw in ascending order; equal orders draw in the order they were enabled.
    int sortingOrder = 0;

    void Fields(FieldVisitor& v) override { v.Field("sortingOrder", sortingOrder); }

    /// True when no enabled canvas lies above this one (it then covers the screen).
    bool IsRootCanvas() const;
    /// Screen pixels per canvas unit (pixels = canvas units * ScaleFactor()).
    float ScaleFactor() const;
    /// Size of the root canvas rectangle in canvas units (screen pixels / scale factor).
    Vec2 CanvasSize() const;
    /// Puts the root transform on the screen and lays out every rectangle below.
    void Refresh();
    /// Refresh() when the layout may have changed since the last one; otherwise nothing.
    void RefreshIfChanged();
    /// Puts the root transform on the screen (centre, scale factor) without the layout below.
    void ApplyScreen();
    /// Refreshes every enabled root canvas whose layout may have changed.
    static void RefreshAll();
    /// Enabled canvases in enable order (roots and nested).
    static const std::vector<Canvas*>& EnabledCanvases();
    /// Enabled root canvases in draw order (sortingOrder, then enable order); reuses one list.
    static const std::vector<Canvas*>& RootsInDrawOrder();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override { RefreshIfChanged(); }

  public:
    ~Canvas() override;

  private:
    // What the last layout saw; equal again means a new layout would change nothing.
    struct LaidOut {
        bool valid = false;
        std::uint64_t layout = 0;
        std::uint64_t structure = 0;
        int screenWidth = 0;
        int screenHeight = 0;
        float scale = 0.0f;
        Vec3 localPosition{0.0f};
        Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        Vec3 localScale{1.0f};
    };
    LaidOut laidOut_;
    bool LayoutCurrent() const;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

/// Decides the scale factor of the canvas on the same object (see the top of this file).
class CanvasScaler : public Component {
  public:
    WF_COMPONENT("Engine::UI::CanvasScaler")
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    /// Pixels the layout is designed for.
    Vec2 referenceResolution{1080.0f, 1920.0f};
    /// 0 = match the width, 1 = match the height.
    float matchWidthOrHeight = 0.0f;
    /// Used by ConstantPixelSize.
    float scaleFactor = 1.0f;

    void Fields(FieldVisitor& v) override {
        v.Field("uiScaleMode", uiScaleMode);
        v.Field("referenceResolution", referenceResolution);
        v.Field("matchWidthOrHeight", matchWidthOrHeight);
        v.Field("scaleFactor", scaleFactor);
    }
    /// The scale factor for a screen of the given size in pixels.
    float ScaleFactorFor(float screenWidth, float screenHeight) const;
};

/// Opacity and pointer behaviour for an object and everything below it.
class CanvasGroup : public Component {
  public:
    WF_COMPONENT("Engine::UI::CanvasGroup")
    /// Opacity 0..1, multiplied with every group above (unless ignoreParentGroups).
    float alpha = 1.0f;
    /// False: buttons below do not respond (they still block the pointer).
    bool interactable = true;
    /// False: graphics below let the pointer through to what lies beneath.
    bool blocksRaycasts = true;
    /// True: groups above this one have no effect here or below.
    bool ignoreParentGroups = false;

    void Fields(FieldVisitor& v) override {
        v.Field("alpha", alpha);
        v.Field("interactable", interactable);
        v.Field("blocksRaycasts", blocksRaycasts);
        v.Field("ignoreParentGroups", ignoreParentGroups);
    }
};

/// State the enabled canvas groups on an object and its parents give it.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
/// Combined canvas-group state at an object (its own groups included).
GroupState EffectiveGroupState(const GameObject& object);

}  // namespace engine::ui

WF_ENUM_NAMES(engine::ui::ScaleMode, {"ConstantPixelSize", engine::ui::ScaleMode::ConstantPixelSize},
              {"ScaleWithScreenSize", engine::ui::ScaleMode::ScaleWithScreenSize});
