#pragma once
// Rectangles of UI elements, laid out relative to their parent's rectangle.
//
// A RectTransform sits beside an object's Transform. Its anchors (fractions 0..1 of the
// parent's rectangle), pivot (fraction of its own rectangle), size delta and anchored
// position (both in canvas units) define where the element is; it writes the result into
// the Transform's local position, so that transform tweens and transform positions keep
// working. Moving the Transform directly is understood too: the anchored position is read
// back from it on the next query. On an overlay canvas one world unit is one screen pixel,
// with the origin at the bottom left of the screen (see canvas.hpp).
#include <array>
#include <cstdint>

#include "engine/camera.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine::ui {

class Canvas;

namespace detail {
/// Grows with every change of a rectangle's anchors, pivot or size (or of canvases): root
/// canvases lay out again when it moved since their last layout.
std::uint64_t LayoutVersion();
void LayoutChanged();
}  // namespace detail

/// An axis-aligned rectangle: x, y of the bottom-left corner, width and height.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float XMin() const { return x; }
    float YMin() const { return y; }
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Size() const { return {width, height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// True when the point lies inside or on the edge.
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Component {
  public:
    WF_COMPONENT("Engine::UI::RectTransform")

    /// Lower-left anchor, as fractions of the parent's rectangle.
    Vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vec2 v);
    /// Upper-right anchor, as fractions of the parent's rectangle.
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vec2 v);
    /// Pivot, as a fraction of this rectangle (0.5, 0.5 = centre); scale and rotation turn about it.
    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 v);
    /// Size beyond the anchors' span, canvas units (the plain size when both anchors are equal).
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 v);
    /// Offset of the pivot from the anchors' reference point, canvas units.
    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 v);
    /// Size of the rectangle in canvas units: parent size times the anchor span, plus the size delta.
    Vec2 Size() const;
    /// The rectangle in its own local units, relative to the pivot.
    Rect GetRect() const;
    /// World corners (bottom-left, top-left, top-right, bottom-right); pixels on an overlay canvas.
    std::array<Vec3, 4> GetWorldCorners() const;
    /// Screen-pixel bounds of the world corners.
    Rect ScreenRect() const;
    /// The rectangle in units of its root canvas, origin at the canvas's bottom-left corner.
    Rect CanvasRect() const;
    /// Is the screen point (pixels) inside the rectangle (rotation and scale included)?
    bool ContainsScreenPoint(Vec2 screen) const;

    /// The RectTransform of the parent object, or null.
    RectTransform* ParentRect() const;
    /// The outermost canvas above or on this object, or null when not on a canvas.
    Canvas* RootCanvas() const;
    /// Writes anchors, pivot and anchored position into the Transform again (layout pass).
    void Refresh();

    void Fields(FieldVisitor& v) override;

  protected:
    void Awake() override;

  private:
    /// Position of the anchors' reference point in the parent's local space.
    Vec2 AnchorReference() const;
    void Pull() const;
    void Push();
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100.0f, 100.0f};
    mutable Vec2 anchored_{0.0f};
    mutable Vec3 written_{0.0f};  // the local position Push last wrote
    bool pushed_ = false;
};

/// Conversions between world points, screen pixels and rect-local or anchored positions.
namespace RectTransformUtility {
/// Screen pixels of a world point seen through `camera` (null: the point is already in
/// overlay-canvas space and its x, y are returned).
Vec2 WorldToScreenPoint(const Camera* camera, const Vec3& world);
/// Screen point to a point in the rectangle's local units (relative to its pivot); false
/// when the rectangle is degenerate (zero scale).
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen, Vec2& local);
/// The anchored position that puts the element's pivot on the screen point (pixels).
Vec2 ScreenPointToAnchoredPosition(const RectTransform& element, Vec2 screen);
/// The anchored position that puts the element's pivot over a world point seen through the
/// camera (Camera::Main() when null); false when there is no camera or the point is behind it.
bool WorldToAnchoredPosition(const RectTransform& element, const Vec3& world, Vec2& anchored,
                             const Camera* camera = nullptr);
/// Is the screen point (pixels) inside the rectangle?
bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screen);
}  // namespace RectTransformUtility

}  // namespace engine::ui
