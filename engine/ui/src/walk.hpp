#pragma once
// The one walk over the canvases that drawing and pointer raycasts share, so that what is
// drawn on top is what the pointer hits.
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/view.hpp"

namespace engine::ui::detail {

/// Screen point to rect-local units, trusting the layout to be fresh (the walks refresh it once).
bool ScreenToLocalNoSync(const RectTransform& rect, Vec2 screen, Vec2& local);

struct WalkState {
    float alpha = 1.0f;
    bool blocksRaycasts = true;
    int canvasOrder = 0;
};

/// Visits every graphic that would be drawn below `t`, in draw order, with the group state
/// of its object.
template <class F>
void WalkTree(Transform& t, WalkState s, F& visit) {
    GameObject& o = t.gameObject();
    if (!o.ActiveSelf() || o.IsDestroying()) return;
    const auto& comps = o.Components();
    for (const auto& c : comps) {
        if (auto* v = dynamic_cast<const UIView*>(c.get()); v && v->Enabled() && v->IsHidden()) return;
    }
    bool reset = false;
    for (const auto& c : comps) {
        auto* g = dynamic_cast<const CanvasGroup*>(c.get());
        if (g && g->Enabled() && !g->IsDestroying() && g->ignoreParentGroups) reset = true;
    }
    if (reset) {
        s.alpha = 1.0f;
        s.blocksRaycasts = true;
    }
    for (const auto& c : comps) {
        auto* g = dynamic_cast<const CanvasGroup*>(c.get());
        if (!g || !g->Enabled() || g->IsDestroying()) continue;
        s.alpha *= g->alpha;
        s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    }
    for (std::size_t i = 0; i < comps.size(); ++i) {
        auto* g = dynamic_cast<Graphic*>(comps[i].get());
        if (g && g->Enabled() && !g->IsDestroying()) visit(*g, s);
    }
    const auto& children = t.Children();
    for (std::size_t i = 0; i < children.size(); ++i) WalkTree(*children[i], s, visit);
}

/// Visits every drawn graphic of every root canvas, in draw order.
template <class F>
void WalkCanvases(F& visit) {
    for (Canvas* c : Canvas::RootsInDrawOrder()) {
        WalkState s;
        s.canvasOrder = c->sortingOrder;
        WalkTree(c->transform(), s, visit);
    }
}

}  // namespace engine::ui::detail
