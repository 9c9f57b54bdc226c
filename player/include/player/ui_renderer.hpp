#pragma once
// Draws the UI over the scene: solid rectangles, sprites and text, all in one draw call per
// frame (one shader picks the kind per quad; glyphs read a font atlas baked once with
// stb_truetype). Sprites are drawn procedurally as signed-distance shapes, so the game
// needs no image files for them. Positions are screen pixels, origin bottom-left.
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace player {

/// Procedural sprites; Solid is a plain rectangle.
enum class SpriteKind : std::uint8_t {
    Solid = 0,
    Glyph = 1,
    Coin,
    Star,
    Key,
    Tick,
    JoystickBase,
    JoystickKnob,
    Hand,
    StarEmpty,  // the slot behind a star that is not earned yet
    Panel,      // rounded card with a thin light border
    Button,     // rounded, raised: a darker lip along the bottom
    Alert,      // red badge with a white "!" (a ghost that spotted the player)
    Ring,       // a soft band; with a radial fill, a progress ring
    Padlock,    // gold padlock with a keyhole
    Logo = 20   // the splash card's logo: a wisp in a glowing ring
};
/// A sprite asset name ("Coin", "ui_star", "JoystickKnob"...) to a shape; Solid when unknown.
SpriteKind SpriteFromName(std::string_view name);

/// How an image's fill amount cuts it: left to right, bottom to top, or clockwise from the top.
enum class FillMethod : std::uint8_t { Horizontal = 0, Vertical = 1, Radial = 2 };

struct UiQuad {
    glm::vec2 min{0.0f};  // pixels, bottom-left corner
    glm::vec2 max{0.0f};
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};  // atlas rectangle for glyphs (u0, v0, u1, v1)
    glm::vec4 color{1.0f};                 // tint; alpha already times any canvas group opacity
    SpriteKind kind = SpriteKind::Solid;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fill = 1.0f;  // 0..1 of the image shown
};

enum class TextAlign : std::uint8_t { Left, Center, Right };

struct TextStyle {
    float size = 36.0f;  // pixels from baseline to baseline, roughly
    glm::vec4 color{1.0f};
    bool bold = false;
    TextAlign align = TextAlign::Center;
};

/// The baked font atlas and text layout. Loading reads the font files once.
class FontAtlas {
  public:
    /// Bakes the regular and bold faces (empty paths: the configured defaults, or the
    /// WISPFALL_FONT / WISPFALL_FONT_BOLD environment variables). A face that cannot be read
    /// logs an error naming the file; its text is then left out.
    explicit FontAtlas(std::string regular = {}, std::string bold = {});
    /// Appends glyph quads for `text` (UTF-8; characters beyond Latin-1 show as '?') laid out
    /// in the rectangle, vertically centred. Returns the width the text took in pixels.
    float Layout(std::string_view text, const TextStyle& style, glm::vec2 rectMin, glm::vec2 rectMax,
                 std::vector<UiQuad>& out) const;
    /// Width of `text` in pixels at `style.size`.
    float Measure(std::string_view text, const TextStyle& style) const;
    bool Loaded(bool bold) const { return bold ? boldOk_ : regularOk_; }
    /// Atlas pixels (one byte per texel), kAtlasSize squared.
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

    static constexpr int kAtlasSize = 1024;
    static constexpr float kBakeSize = 48.0f;

  private:
    struct Glyph {
        float x0, y0, x1, y1;  // atlas texels
        float xoff, yoff, xoff2, yoff2;
        float advance;
    };
    const Glyph& Find(unsigned codepoint, bool bold) const;
    std::vector<std::uint8_t> pixels_;
    std::vector<Glyph> glyphs_[2];  // codepoints 32..255
    float ascent_[2] = {0, 0};
    float descent_[2] = {0, 0};
    bool regularOk_ = false;
    bool boldOk_ = false;
};

class UiRenderer {
  public:
    /// Creates the shader and uploads the font atlas (needs a current GL context).
    explicit UiRenderer(const FontAtlas& fonts);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Draws the quads in order over whatever is on screen (one draw call).
    void Draw(const std::vector<UiQuad>& quads, glm::ivec2 viewport);
    int DrawCalls() const { return drawCalls_; }

  private:
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, atlas_ = 0;
    std::size_t capacity_ = 0;
    std::vector<float> vertices_;
    int drawCalls_ = 0;
};

}  // namespace player
