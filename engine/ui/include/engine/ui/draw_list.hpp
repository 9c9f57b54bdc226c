#pragma once
// What the canvases would draw this frame, in order: the windowed player renders exactly this
// list, headless tests read it.
//
// Order: root canvases by sortingOrder (then enable order); within a canvas, depth-first in
// hierarchy order (a parent before its children, earlier siblings first), so later items are
// drawn on top. Left out: inactive objects, disabled graphics, everything below a hidden view,
// items whose effective opacity is 0, and labels with no text to show.
#include <array>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine::ui {

struct DrawItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    /// The graphic drawn (valid during the frame the list was built in).
    const Graphic* source = nullptr;
    /// Corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
    std::array<Vec2, 4> corners{};
    /// Screen-pixel bounds of the corners.
    Rect rect;
    /// Colour with the effective opacity (canvas groups and label animation) in alpha.
    Color color;
    /// Images: sprite name and fill.
    std::string_view sprite;
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f;  // clamped to 0..1
    int fillOrigin = 0;
    bool fillClockwise = true;
    /// Labels: the characters shown, the font, the size in pixels and the alignment.
    std::string_view text;
    std::string_view font;
    float fontSizePixels = 0.0f;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    /// Sorting order of the root canvas.
    int canvasOrder = 0;
};

/// Refreshes the canvases and fills `out` (cleared first; its storage is reused).
void BuildDrawList(std::vector<DrawItem>& out);
/// The same, into a new list.
std::vector<DrawItem> BuildDrawList();

}  // namespace engine::ui
