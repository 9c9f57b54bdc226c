/*
 * Turns the graphics on all root canvases into a flat list of draw items, in the order the canvas
 * walk visits them. Layout is brought up to date first, then a visitor copies each label's or
 * image's settings, works out its final opacity and transforms its rectangle to world corners.
 * Graphics that would show nothing are left out.
 */
#include "engine/ui/draw_list.hpp"

#include <algorithm>

#include "engine/ui/canvas.hpp"
#include "walk.hpp"

namespace engine::ui {

void BuildDrawList(std::vector<DrawItem>& out) {
    // Clearing keeps the vector's capacity, so a caller that passes the same one each frame avoids
    // most allocations.
    out.clear();
    Canvas::RefreshAll();
    auto visit = [&out](Graphic& g, const detail::WalkState& s) {
        const RectTransform* r = g.Rect();
        if (!r) return;
        DrawItem item;
        item.source = &g;
        item.canvasOrder = s.canvasOrder;
        item.color = g.color;
        float alpha = s.alpha * g.color.a;
        float drawScale = 1.0f;
        if (const auto* text = dynamic_cast<const Text*>(&g)) {
            item.kind = DrawItem::Kind::Text;
            item.text = text->DrawnText();
            if (item.text.empty()) return;
            item.font = text->font;
            item.alignment = text->alignment;
            drawScale = text->DrawScale();
            alpha *= text->DrawAlpha();
            // Font size follows the world scale: size 20 at scale 2 with a draw scale of 0.5 gives
            // 20 pixels. The absolute value keeps it positive on a mirrored element.
            item.fontSizePixels = text->fontSize * std::abs(g.transform().LossyScale().y) * drawScale;
        } else if (const auto* image = dynamic_cast<const Image*>(&g)) {
            item.kind = DrawItem::Kind::Image;
            item.sprite = image->sprite;
            item.imageType = image->type;
            item.fillMethod = image->fillMethod;
            item.fillAmount = std::clamp(image->fillAmount, 0.0f, 1.0f);
            item.fillOrigin = image->fillOrigin;
            item.fillClockwise = image->fillClockwise;
        } else {
            return;
        }
        // Written as a negation so that a NaN alpha is dropped as well.
        if (!(alpha > 0.0f)) return;
        item.color.a = std::min(alpha, 1.0f);
        // World corners; a label's animation scales them about the pivot.
        const Rect local = r->GetRect();
        const glm::mat4 m = g.transform().LocalToWorldMatrix();
        auto at = [&](float x, float y) {
            return Vec2(m * glm::vec4(x * drawScale, y * drawScale, 0.0f, 1.0f));
        };
        item.corners = {at(local.XMin(), local.YMin()), at(local.XMin(), local.YMax()),
                        at(local.XMax(), local.YMax()), at(local.XMax(), local.YMin())};
        // The bounds enclose all four corners, so a rotated element gets a larger box: a 100x100
        // square turned 45 degrees spans about 141x141.
        Vec2 lo = item.corners[0], hi = item.corners[0];
        for (const Vec2& p : item.corners) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        item.rect = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        out.push_back(item);
    };
    detail::WalkCanvases(visit);
}

std::vector<DrawItem> BuildDrawList() {
    std::vector<DrawItem> out;
    BuildDrawList(out);
    return out;
}

}  // namespace engine::ui
