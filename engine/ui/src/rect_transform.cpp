/*
 * Computes where a UI rectangle sits from its anchors, pivot, size delta and anchored position,
 * and keeps that in step with the object's Transform. Pull turns outside moves of the transform
 * into a new anchored position, and Push writes the anchored position back as a local position.
 * Anchor, pivot and size setters pull before the change and push after it. World-corner and
 * screen-rectangle queries first refresh the chain of parents, because a child's place depends on
 * its parent's size.
 */
#include "engine/ui/rect_transform.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>

#include "engine/ui/canvas.hpp"
#include "walk.hpp"

namespace engine::ui {

namespace {
bool Finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Brings the transforms from the root canvas down to `rect` up to date, so world-space answers
// are right even when the screen or a parent size changed earlier in this frame.
void SyncChain(RectTransform& rect) {
    // Parents go first, since this rect's size and matrix are derived from theirs.
    if (RectTransform* p = rect.ParentRect()) SyncChain(*p);
    if (Canvas* c = rect.GetComponent<Canvas>(); c && c->IsActiveAndEnabled() && c->IsRootCanvas())
        c->ApplyScreen();
    rect.Refresh();
}
}  // namespace

void RectTransform::SetAnchorMin(Vec2 v) {
    // Must come before the anchor changes: an outside move has to be converted with the old anchor
    // reference. The pivot and size setters keep the same order.
    Pull();
    if (anchorMin_ != v) detail::LayoutChanged();
    anchorMin_ = v;
    Push();
}
void RectTransform::SetAnchorMax(Vec2 v) {
    Pull();
    if (anchorMax_ != v) detail::LayoutChanged();
    anchorMax_ = v;
    Push();
}
void RectTransform::SetPivot(Vec2 v) {
    Pull();
    if (pivot_ != v) detail::LayoutChanged();
    pivot_ = v;
    Push();
}
void RectTransform::SetSizeDelta(Vec2 v) {
    Pull();
    if (sizeDelta_ != v) detail::LayoutChanged();
    sizeDelta_ = v;
    Push();
}
Vec2 RectTransform::AnchoredPosition() const {
    Pull();
    return anchored_;
}
void RectTransform::SetAnchoredPosition(Vec2 v) {
    // No Pull here, because both axes are overwritten and a pending outside move would be
    // discarded anyway.
    anchored_ = v;
    Push();
}

RectTransform* RectTransform::ParentRect() const {
    Transform* p = transform().Parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    // Keeps walking after a match, so the topmost enabled canvas wins.
    for (Transform* t = &transform(); t; t = t->Parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>(); c && c->Enabled()) found = c;
    return found;
}

Vec2 RectTransform::Size() const {
    if (Canvas* c = GetComponent<Canvas>(); c && c->Enabled() && c->IsRootCanvas()) return c->CanvasSize();
    const RectTransform* p = ParentRect();
    const Vec2 parentSize = p ? p->Size() : Vec2(0.0f);
    // Anchors from 0 to 1 in an 800 by 600 parent with a size delta of (-20, -20) give 780 by 580;
    // equal anchors leave sizeDelta_ alone as the size.
    return parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
}

// Finds the anchor point in the parent's local space, whose origin is the parent's pivot. For an
// 800 by 600 parent with pivot 0.5 and both anchors at 0, the result is (-400, -300). When the
// anchors differ, this rect's pivot picks the point between them.
Vec2 RectTransform::AnchorReference() const {
    const RectTransform* p = ParentRect();
    if (!p) return Vec2(0.0f);
    const Vec2 ps = p->Size();
    const Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    return -p->Pivot() * ps + ps * anchor;
}

void RectTransform::Pull() const {
    // Before the first Push, written_ holds no position to compare with, so the stored anchored
    // position is applied instead.
    if (!pushed_) {
        const_cast<RectTransform*>(this)->Push();
        return;
    }
    const Vec3 local = transform().LocalPosition();
    if (local != written_) {
        // Someone moved the transform (a tween, SetPosition, a reparent): that is the new place.
        anchored_ = Vec2(local) - AnchorReference();
        written_ = local;
    }
}

void RectTransform::Push() {
    // Starts from the current position so that z is preserved.
    Vec3 local = transform().LocalPosition();
    const Vec2 ref = AnchorReference();
    local.x = ref.x + anchored_.x;
    local.y = ref.y + anchored_.y;
    transform().SetLocalPosition(local);
    // Reads the position back so that Pull compares against exactly what the transform stores.
    written_ = transform().LocalPosition();
    pushed_ = true;
}

// After a parent resize with no outside move, Pull changes nothing and Push places the rect by the
// new reference.
void RectTransform::Refresh() {
    Pull();
    Push();
}

Rect RectTransform::GetRect() const {
    const Vec2 size = Size();
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() const {
    SyncChain(const_cast<RectTransform&>(*this));
    const Rect r = GetRect();
    const glm::mat4 m = transform().LocalToWorldMatrix();
    auto at = [&](float x, float y) { return Vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
    return {at(r.XMin(), r.YMin()), at(r.XMin(), r.YMax()), at(r.XMax(), r.YMax()), at(r.XMax(), r.YMin())};
}

Rect RectTransform::ScreenRect() const {
    const auto c = GetWorldCorners();
    Vec2 lo(c[0]), hi(c[0]);
    // Rotation can make any corner the extreme one, so the result is the axis-aligned box around
    // all four.
    for (const Vec3& p : c) {
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Rect RectTransform::CanvasRect() const {
    const Rect px = ScreenRect();
    const Canvas* c = RootCanvas();
    // With a scale factor of 2, a rect 200 pixels wide is 100 canvas units.
    const float s = c ? c->ScaleFactor() : 1.0f;
    return {px.x / s, px.y / s, px.width / s, px.height / s};
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
    Vec2 local;
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(*this, screen, local) &&
           GetRect().Contains(local);
}

void RectTransform::Fields(FieldVisitor& v) {
    // Makes sure an outside move that has not been pulled yet is saved.
    if (!v.Reading()) Pull();
    v.Field("anchorMin", anchorMin_);
    v.Field("anchorMax", anchorMax_);
    v.Field("pivot", pivot_);
    v.Field("sizeDelta", sizeDelta_);
    v.Field("anchoredPosition", anchored_);
    // Place the transform now: scene files link the parent (with its fields read) before the
    // child's components, and a copy placed at a pose afterwards is then read back by Pull.
    if (v.Reading()) {
        detail::LayoutChanged();
        Push();
    }
}

void RectTransform::Awake() {
    Refresh();
}

// ---- conversions ------------------------------------------------------------------------------

namespace RectTransformUtility {

Vec2 WorldToScreenPoint(const Camera* camera, const Vec3& world) {
    if (!camera) return Vec2(world);
    return Vec2(camera->WorldToScreenPoint(world));
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screen, Vec2& local) {
    rect.GetWorldCorners();  // brings the chain up to date
    return detail::ScreenToLocalNoSync(rect, screen, local);
}

}  // namespace RectTransformUtility

namespace detail {
bool ScreenToLocalNoSync(const RectTransform& rect, Vec2 screen, Vec2& local) {
    const glm::mat4 m = rect.transform().LocalToWorldMatrix();
    // Only the x-y plane matters on an overlay canvas: invert the 2D part of the matrix.
    const float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
    // A zero determinant, as with a scale of 0, has no inverse; the point cannot be mapped and
    // local is left unwritten.
    const float det = a * d - b * c;
    if (std::abs(det) < 1e-12f || !std::isfinite(det)) return false;
    const Vec2 p = screen - Vec2(m[3][0], m[3][1]);
    local = Vec2((d * p.x - b * p.y) / det, (-c * p.x + a * p.y) / det);
    return Finite(local);
}
}  // namespace detail

namespace RectTransformUtility {

Vec2 ScreenPointToAnchoredPosition(const RectTransform& element, Vec2 screen) {
    element.GetWorldCorners();
    const Transform* parent = element.transform().Parent();
    Vec2 local = screen;
    if (parent) local = Vec2(parent->InverseTransformPoint(Vec3(screen, 0.0f)));
    // anchored = local position - anchor reference; the reference is what the current
    // anchored position does not account for.
    const Vec2 ref = Vec2(element.transform().LocalPosition()) - element.AnchoredPosition();
    return local - ref;
}

bool WorldToAnchoredPosition(const RectTransform& element, const Vec3& world, Vec2& anchored,
                             const Camera* camera) {
    if (!camera) camera = Camera::Main();
    if (!camera) return false;
    const Vec3 screen = camera->WorldToScreenPoint(world);
    // A depth of zero or less gives no usable screen point, so the output stays untouched.
    if (screen.z <= 0.0f) return false;
    anchored = ScreenPointToAnchoredPosition(element, Vec2(screen));
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screen) {
    return rect.ContainsScreenPoint(screen);
}

}  // namespace RectTransformUtility

}  // namespace engine::ui
