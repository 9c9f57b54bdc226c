#pragma once
// Tweens of UI targets, built like the transform shortcuts: a getter/setter tween tagged with
// its target (Tweens::Kill(&target) stops it) and linked to the target's handle (a destroyed
// target stops it untouched). Scale and rotation of UI elements are their Transform's:
// use engine::DoScale / DoLocalRotate on rect.transform(), or the DoScale overload here.
#include "engine/tween_shortcuts.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine::ui {

/// Anchored position, canvas units.
Tween DoAnchorPos(RectTransform& rect, Vec2 end, float duration);
/// One axis of the anchored position (0 = x, 1 = y), canvas units.
Tween DoAnchorPosAxis(RectTransform& rect, int axis, float end, float duration);
inline Tween DoAnchorPosX(RectTransform& r, float end, float d) {
    return DoAnchorPosAxis(r, 0, end, d);
}
inline Tween DoAnchorPosY(RectTransform& r, float end, float d) {
    return DoAnchorPosAxis(r, 1, end, d);
}
/// Size delta, canvas units.
Tween DoSizeDelta(RectTransform& rect, Vec2 end, float duration);
/// Local scale of the element's transform.
Tween DoScale(RectTransform& rect, const Vec3& end, float duration);
inline Tween DoScale(RectTransform& r, float end, float d) {
    return DoScale(r, Vec3(end), d);
}
/// Opacity of a canvas group.
Tween DoFade(CanvasGroup& group, float end, float duration);
/// Alpha of an image's or a label's colour.
Tween DoFade(Graphic& graphic, float end, float duration);
/// Colour of an image or a label.
Tween DoColor(Graphic& graphic, const Color& end, float duration);
/// Fill amount of an image (0..1).
Tween DoFillAmount(Image& image, float end, float duration);

}  // namespace engine::ui
