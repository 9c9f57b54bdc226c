/*
 * Builds tweens that drive UI properties: position, size, scale, alpha, colour and fill. Apart
 * from the scale one, the functions wrap their target in a handle, pass a getter and a setter to
 * Tweens::To, and tie the tween to the component with LinkTo. The returned Tween lets the caller
 * go on configuring it.
 */
#include "engine/ui/ui_tweens.hpp"

#include <algorithm>

namespace engine::ui {

namespace {
// Getters and setters hold handles: a stray call after the target went touches nothing.
template <class T>
struct Access {
    Ref<T> ref;
    // Looks the target up again on each call, so callers must test the result for null before use.
    T* operator()() const { return ref.Get(); }
};
}  // namespace

// Goes through SetAnchoredPosition rather than the Transform, so the rect's own record of its
// position stays in step.
Tween DoAnchorPos(RectTransform& rect, Vec2 end, float duration) {
    Access<RectTransform> a{Ref<RectTransform>(&rect)};
    Tween tw = Tweens::To([a] { return a() ? a()->AnchoredPosition() : Vec2(0.0f); },
                          [a](const Vec2& v) {
                              if (RectTransform* r = a()) r->SetAnchoredPosition(v);
                          },
                          end, duration);
    return LinkTo(tw, rect);
}

Tween DoAnchorPosAxis(RectTransform& rect, int axis, float end, float duration) {
    Access<RectTransform> a{Ref<RectTransform>(&rect)};
    // Values below 0 become x and values above 1 become y, keeping the index inside Vec2.
    axis = std::clamp(axis, 0, 1);
    Tween tw = Tweens::To([a, axis] { return a() ? a()->AnchoredPosition()[axis] : 0.0f; },
                          [a, axis](const float& v) {
                              if (RectTransform* r = a()) {
                                  // Reads the position afresh at each step and replaces one
                                  // component, so separate tweens on x and y can run together
                                  // without undoing each other.
                                  Vec2 p = r->AnchoredPosition();
                                  p[axis] = v;
                                  r->SetAnchoredPosition(p);
                              }
                          },
                          end, duration);
    return LinkTo(tw, rect);
}

Tween DoSizeDelta(RectTransform& rect, Vec2 end, float duration) {
    Access<RectTransform> a{Ref<RectTransform>(&rect)};
    Tween tw = Tweens::To([a] { return a() ? a()->SizeDelta() : Vec2(0.0f); },
                          [a](const Vec2& v) {
                              if (RectTransform* r = a()) r->SetSizeDelta(v);
                          },
                          end, duration);
    return LinkTo(tw, rect);
}

Tween DoScale(RectTransform& rect, const Vec3& end, float duration) {
    // The qualifier picks the Transform version from the outer namespace; scale lives on the
    // transform, so no handle is made here.
    return engine::DoScale(rect.transform(), end, duration);
}

Tween DoFade(CanvasGroup& group, float end, float duration) {
    Access<CanvasGroup> a{Ref<CanvasGroup>(&group)};
    Tween tw = Tweens::To([a] { return a() ? a()->alpha : 0.0f; },
                          [a](const float& v) {
                              if (CanvasGroup* g = a()) g->alpha = v;
                          },
                          end, duration);
    return LinkTo(tw, group);
}

Tween DoFade(Graphic& graphic, float end, float duration) {
    Access<Graphic> a{Ref<Graphic>(&graphic)};
    Tween tw = Tweens::To([a] { return a() ? a()->color.a : 0.0f; },
                          [a](const float& v) {
                              // Touches the alpha alone, leaving red, green and blue as they are.
                              if (Graphic* g = a()) g->color.a = v;
                          },
                          end, duration);
    return LinkTo(tw, graphic);
}

Tween DoColor(Graphic& graphic, const Color& end, float duration) {
    Access<Graphic> a{Ref<Graphic>(&graphic)};
    Tween tw = Tweens::To([a] { return a() ? a()->color : Color{}; },
                          [a](const Color& v) {
                              if (Graphic* g = a()) g->color = v;
                          },
                          end, duration);
    return LinkTo(tw, graphic);
}

Tween DoFillAmount(Image& image, float end, float duration) {
    Access<Image> a{Ref<Image>(&image)};
    Tween tw = Tweens::To([a] { return a() ? a()->fillAmount : 0.0f; },
                          [a](const float& v) {
                              // An ease that overshoots can pass values outside 0 to 1, so they
                              // are cut here: 1.1 is stored as 1.
                              if (Image* i = a()) i->fillAmount = std::clamp(v, 0.0f, 1.0f);
                          },
                          end, duration);
    return LinkTo(tw, image);
}

}  // namespace engine::ui
