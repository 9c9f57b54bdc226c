/*
 * Lays out UI canvases against the screen and keeps the list of enabled ones. Refresh on a root
 * canvas fits its Transform and rectangle to the screen, refreshes the rectangles below it from
 * parent to child, then stores a snapshot of what the layout depended on. RefreshIfChanged
 * compares that snapshot with the present state and skips the work when nothing moved. Draw and
 * pointer code call RefreshAll first, and a shared version counter tells the roots that a
 * rectangle or canvas changed.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine::ui {

namespace {
std::uint64_t g_layoutVersion = 0;
}  // namespace

std::uint64_t detail::LayoutVersion() {
    return g_layoutVersion;
}
void detail::LayoutChanged() {
    ++g_layoutVersion;
}

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> list;
    return list;
}
// Erasing a canvas that is not listed does nothing, so OnDisable and the destructor can both call
// this.
void Unregister(Canvas* c) {
    std::erase(Registry(), c);
}

// Parents are refreshed before their children because a child's size and anchor reference derive
// from the parent's rectangle. Objects without a RectTransform are still walked through, while an
// object being destroyed is skipped with its whole subtree.
void LayoutBelow(Transform& t) {
    for (Transform* child : t.Children()) {
        if (child->gameObject().IsDestroying()) continue;
        if (RectTransform* r = child->gameObject().GetComponent<RectTransform>()) r->Refresh();
        LayoutBelow(*child);
    }
}
}  // namespace

Canvas::~Canvas() {
    Unregister(this);
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    if (std::find(Registry().begin(), Registry().end(), this) == Registry().end()) Registry().push_back(this);
    detail::LayoutChanged();  // canvases below this one may stop being roots
    // Does nothing for a nested canvas, since Refresh returns early unless this is a root.
    Refresh();
}

void Canvas::OnDisable() {
    Unregister(this);
    detail::LayoutChanged();
    // Forces a full layout on the next RefreshIfChanged, even if the versions happen to match.
    laidOut_.valid = false;
}

// Nesting is judged from the parent upwards, and disabled canvases do not count, so a nested
// canvas becomes a root when those above it are disabled.
bool Canvas::IsRootCanvas() const {
    for (Transform* p = transform().Parent(); p; p = p->Parent())
        if (Canvas* c = p->gameObject().GetComponent<Canvas>(); c && c->Enabled()) return false;
    return true;
}

float Canvas::ScaleFactor() const {
    float s = 1.0f;
    if (const CanvasScaler* scaler = GetComponent<CanvasScaler>(); scaler && scaler->Enabled())
        s = scaler->ScaleFactorFor(static_cast<float>(Input::ScreenWidth()),
                                   static_cast<float>(Input::ScreenHeight()));
    // The result is finite and above zero, which CanvasSize relies on when it divides by it.
    return (std::isfinite(s) && s > 0.0f) ? s : 1.0f;
}

// Screen size in canvas units: a 1920x1080 screen at factor 2 gives 960x540.
Vec2 Canvas::CanvasSize() const {
    return Vec2(static_cast<float>(Input::ScreenWidth()), static_cast<float>(Input::ScreenHeight())) /
           ScaleFactor();
}

void Canvas::ApplyScreen() {
    if (!IsRootCanvas()) return;
    const float s = ScaleFactor();
    Transform& t = transform();
    // The pivot is kept in the middle below, so the position is the centre of the screen.
    t.SetPosition(Vec3(static_cast<float>(Input::ScreenWidth()) * 0.5f,
                       static_cast<float>(Input::ScreenHeight()) * 0.5f, 0.0f));
    t.SetRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
    Vec3 parentScale(1.0f);
    if (t.Parent()) parentScale = t.Parent()->LossyScale();
    // An axis the parent scales to zero cannot be compensated; 1 avoids dividing by zero.
    for (int i = 0; i < 3; ++i)
        if (std::abs(parentScale[i]) < 1e-12f) parentScale[i] = 1.0f;
    // Dividing by the parent's scale makes the world scale come out as s: with s = 2 under a
    // parent scaled by 4, the local scale is 0.5.
    t.SetLocalScale(Vec3(s, s, 1.0f) / parentScale);
    if (RectTransform* r = GetComponent<RectTransform>()) {
        // The root rectangle is the screen: pivot in the middle; its size comes from CanvasSize().
        if (r->Pivot() != Vec2(0.5f)) r->SetPivot(Vec2(0.5f));
        // With equal anchors the anchor span is zero, so the size delta set next is the whole
        // size. Values are written only when they differ.
        if (r->AnchorMin() != r->AnchorMax()) r->SetAnchorMax(r->AnchorMin());
        if (r->SizeDelta() != CanvasSize()) r->SetSizeDelta(CanvasSize());
        r->Refresh();
    }
}

void Canvas::Refresh() {
    if (!IsRootCanvas()) return;
    ApplyScreen();
    LayoutBelow(transform());
    // Remember what this layout saw. The layout's own writes moved the versions: read them after.
    const Transform& t = transform();
    laidOut_ = {true,
                detail::LayoutVersion(),
                GameObject::StructureVersion(),
                Input::ScreenWidth(),
                Input::ScreenHeight(),
                ScaleFactor(),
                t.LocalPosition(),
                t.LocalRotation(),
                t.LocalScale()};
}

// The version and screen comparisons come first because they are cheap. The Transform is compared
// too, so code that moves, turns or scales the root directly triggers a new layout that puts it
// back.
bool Canvas::LayoutCurrent() const {
    const LaidOut& l = laidOut_;
    if (!l.valid || l.layout != detail::LayoutVersion() || l.structure != GameObject::StructureVersion() ||
        l.screenWidth != Input::ScreenWidth() || l.screenHeight != Input::ScreenHeight())
        return false;
    const Transform& t = transform();
    return l.scale == ScaleFactor() && l.localPosition == t.LocalPosition() &&
           l.localRotation == t.LocalRotation() && l.localScale == t.LocalScale();
}

void Canvas::RefreshIfChanged() {
    if (LayoutCurrent()) return;
    Refresh();
}

void Canvas::RefreshAll() {
    for (Canvas* c : RootsInDrawOrder()) c->RefreshIfChanged();
}

const std::vector<Canvas*>& Canvas::EnabledCanvases() {
    return Registry();
}

// The returned list is one static vector refilled on each call, so a caller must not keep it
// across another call.
const std::vector<Canvas*>& Canvas::RootsInDrawOrder() {
    static std::vector<Canvas*> roots;
    roots.clear();
    for (Canvas* c : Registry())
        if (c->IsActiveAndEnabled() && !c->IsDestroying() && c->IsRootCanvas()) roots.push_back(c);
    // insertion sort: stable and allocation-free on a list that is almost always sorted
    for (std::size_t i = 1; i < roots.size(); ++i) {
        Canvas* c = roots[i];
        std::size_t j = i;
        // The strict comparison keeps equal orders in registration order: 0, 5, 0 becomes 0, 0, 5
        // with the first 0 still in front.
        while (j > 0 && roots[j - 1]->sortingOrder > c->sortingOrder) {
            roots[j] = roots[j - 1];
            --j;
        }
        roots[j] = c;
    }
    return roots;
}

float CanvasScaler::ScaleFactorFor(float screenWidth, float screenHeight) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    // Sizes of zero or below have no usable logarithm, so they fall back to 1.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screenWidth <= 0.0f ||
        screenHeight <= 0.0f)
        return 1.0f;
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float logW = std::log2(screenWidth / referenceResolution.x);
    const float logH = std::log2(screenHeight / referenceResolution.y);
    // Blending logarithms makes doubling and halving cancel out: width ratio 2 and height ratio
    // 0.5 at match 0.5 give 2^0 = 1, where a plain average would give 1.25.
    return std::exp2(logW + (logH - logW) * m);
}

GroupState EffectiveGroupState(const GameObject& object) {
    GroupState s;
    for (const Transform* t = &object.transform(); t; t = t->Parent()) {
        bool stop = false;
        for (const auto& c : t->gameObject().Components()) {
            const auto* g = dynamic_cast<const CanvasGroup*>(c.get());
            if (!g || !g->Enabled() || g->IsDestroying()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        // Tested after the inner loop, so the other groups on the same object still count before
        // the walk ends.
        if (stop) break;
    }
    return s;
}

}  // namespace engine::ui
