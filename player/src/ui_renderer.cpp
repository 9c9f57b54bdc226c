/*
 * Bakes two font faces into one greyscale atlas, lays text out as quads, and draws text and
 * sprites alike from a single list of quads. FontAtlas does its work without OpenGL: its
 * constructor fills the pixels and glyph tables, and Layout then appends one quad per visible
 * glyph to the caller's list. UiRenderer copies those pixels into a texture when it is built, so
 * the atlas must be complete by then. Draw expands the list into vertices, and one shader picks
 * the shape by the quad's kind. UiRenderer needs a current OpenGL context from construction to
 * destruction.
 */
#include "player/ui_renderer.hpp"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/console.hpp"
#include "gl_util.hpp"

#ifndef WF_FONT_REGULAR
#define WF_FONT_REGULAR ""
#endif
#ifndef WF_FONT_BOLD
#define WF_FONT_BOLD ""
#endif

namespace player {

// Matches by substring after dropping everything but letters and digits and lowering the case, so
// "Joystick-Knob 2" becomes "joystickknob2" and gives JoystickKnob. A name that contains no key,
// the empty name included, gives Solid.
SpriteKind SpriteFromName(std::string_view name) {
    std::string n;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        const char* key;
        SpriteKind kind;
    };
    // more specific names first: "joystickknob" before "joystick"
    static constexpr Entry kEntries[] = {{"joystickknob", SpriteKind::JoystickKnob},
                                         {"knob", SpriteKind::JoystickKnob},
                                         {"joystickbase", SpriteKind::JoystickBase},
                                         {"joystick", SpriteKind::JoystickBase},
                                         {"coin", SpriteKind::Coin},
                                         {"starempty", SpriteKind::StarEmpty},
                                         {"exclaim", SpriteKind::Alert},
                                         {"alert", SpriteKind::Alert},
                                         {"padlock", SpriteKind::Padlock},
                                         {"lock", SpriteKind::Padlock},
                                         {"ring", SpriteKind::Ring},
                                         {"star", SpriteKind::Star},
                                         {"key", SpriteKind::Key},
                                         {"tick", SpriteKind::Tick},
                                         {"check", SpriteKind::Tick},
                                         {"hand", SpriteKind::Hand},
                                         {"panel", SpriteKind::Panel},
                                         {"logo", SpriteKind::Logo},
                                         {"button", SpriteKind::Button}};
    // The first hit in table order wins, not the longest key or the earliest place in the name.
    // "coin_star" gives Coin because "coin" stands before "star", and "starempty" has to stay
    // above "star" or an empty slot would be drawn as a full one. Put a new key above any shorter
    // key it contains.
    for (const auto& e : kEntries)
        if (n.find(e.key) != std::string::npos) return e.kind;
    return SpriteKind::Solid;
}

namespace {

// A file that cannot be opened and a file with no bytes both give an empty vector, which the
// FontAtlas constructor reports as an unreadable font. Binary mode keeps the bytes as they are on
// platforms that would translate line ends.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Order of choice for a font path: the constructor argument, then the environment variable, then
// the path compiled in. A variable that is set but empty counts as not set, so it does not hide
// the compiled-in path.
std::string Pick(std::string given, const char* env, const char* fallback) {
    if (!given.empty()) return given;
    if (const char* e = std::getenv(env); e && *e) return e;
    return fallback;
}

// Next code point of UTF-8 text; malformed bytes read as '?'.
unsigned NextCodepoint(std::string_view s, std::size_t& i) {
    // Each call consumes at least this byte, so the loops in Measure and Layout come to an end on
    // malformed text too. The caller must make sure that i is below s.size().
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte's high bits tell how many continuation bytes follow. A stray continuation byte
    // or an invalid lead gives -1, and only that one byte is used up.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return '?';
    // The mask keeps the payload bits of the lead byte: five, four or three of them for one, two
    // or three further bytes. For C3 A9, C3 & 1F is 3, and the loop below makes 3 * 64 + 41 = 233,
    // the code of é.
    unsigned cp = c & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so a character that starts right after a cut-off
        // sequence is still read properly. Text that ends in the middle of a sequence gives one
        // '?'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    return cp;
}

}  // namespace

// Both faces share the one pixel buffer and packing context, so the bold glyphs go into the space
// the regular ones left. A face that fails is reported and skipped without stopping the other, and
// its flag is set only after its glyphs and metrics are stored.
FontAtlas::FontAtlas(std::string regular, std::string bold)
    : pixels_(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0) {
    const std::string paths[2] = {Pick(std::move(regular), "WISPFALL_FONT", WF_FONT_REGULAR),
                                  Pick(std::move(bold), "WISPFALL_FONT_BOLD", WF_FONT_BOLD)};
    stbtt_pack_context pc;
    // A stride of 0 means tightly packed rows. The padding of 1 keeps an empty pixel between
    // glyphs; without it, linear filtering would pull in the edges of neighbours. If the packer
    // cannot start, neither face is marked as loaded.
    if (!stbtt_PackBegin(&pc, pixels_.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) return;
    stbtt_PackSetOversampling(&pc, 1, 1);
    for (int face = 0; face < 2; ++face) {
        // The 224 entries stand for the codes 32 to 255. They are zeroed before the file is read,
        // so for a face that then fails Find still returns a valid entry and Measure gives a width
        // of 0.
        glyphs_[face].assign(224, Glyph{0, 0, 0, 0, 0, 0, 0, 0, 0});
        const std::vector<unsigned char> data = ReadFile(paths[face]);
        stbtt_fontinfo info;
        // The test for empty data must come first, since the stb calls after it read the buffer
        // straight away. The font info keeps pointing into data, so data has to outlive the
        // metrics calls below; after that the glyphs exist as pixels and the file's bytes can go.
        if (data.empty() ||
            !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
            engine::Console::Error("Player: cannot read the font file '" + paths[face] +
                                   "' (set WISPFALL_FONT or WISPFALL_FONT_BOLD to a TrueType file)");
            continue;
        }
        std::vector<stbtt_packedchar> packed(224);
        // Reports failure if even one of the 224 glyphs finds no room. The face is then left out
        // as a whole and its table keeps the zero entries, although some of its glyphs may already
        // be in the pixels.
        if (!stbtt_PackFontRange(&pc, data.data(), 0, kBakeSize, 32, 224, packed.data())) {
            engine::Console::Error("Player: the font '" + paths[face] + "' does not fit the atlas");
            continue;
        }
        int asc = 0, desc = 0, gap = 0;
        // The metrics come in font units and are scaled to the baked size. Descent is normally
        // negative, being below the baseline, and Layout relies on that sign. This scale makes
        // ascent minus descent equal to kBakeSize, so a line of text is style.size high.
        stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
        const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
        ascent_[face] = static_cast<float>(asc) * scale;
        descent_[face] = static_cast<float>(desc) * scale;
        for (int i = 0; i < 224; ++i) {
            const auto& p = packed[static_cast<std::size_t>(i)];
            // The first four values are the glyph's box in atlas pixels. The next four are the
            // corners of its quad relative to the pen, with y growing downwards, and the last is
            // the pen's advance. All are at the baked size, so users must scale the offsets and
            // the advance.
            glyphs_[face][static_cast<std::size_t>(i)] = {float(p.x0), float(p.y0), float(p.x1),
                                                          float(p.y1), p.xoff,      p.yoff,
                                                          p.xoff2,     p.yoff2,     p.xadvance};
        }
        (face == 0 ? regularOk_ : boldOk_) = true;
    }
    stbtt_PackEnd(&pc);
}

// Codes outside the baked range, such as line breaks or the euro sign (8364), show as '?'. The
// index is the code minus 32: 'A' is 65 and reads entry 33, and '?' reads entry 31. The reference
// points into the atlas's own table, so it must not outlive the atlas.
const FontAtlas::Glyph& FontAtlas::Find(unsigned cp, bool bold) const {
    const auto& g = glyphs_[bold ? 1 : 0];
    if (cp < 32 || cp > 255) cp = '?';
    return g[cp - 32];
}

// Adds up the advances at the requested size, without kerning and without line breaks. Layout
// moves its pen by the same advances, and that is what makes centred and right-aligned text come
// out in the right place.
float FontAtlas::Measure(std::string_view text, const TextStyle& style) const {
    const float scale = style.size / kBakeSize;
    float w = 0.0f;
    for (std::size_t i = 0; i < text.size();) w += Find(NextCodepoint(text, i), style.bold).advance * scale;
    return w;
}

// Appends to out without clearing it, so several texts can gather in one list. The rectangle only
// positions the text: wide text is neither clipped nor wrapped, and runs out at both sides when
// centred. Returns the width used, or 0 with nothing added if the face is not loaded.
float FontAtlas::Layout(std::string_view text, const TextStyle& style, glm::vec2 rmin, glm::vec2 rmax,
                        std::vector<UiQuad>& out) const {
    if (!Loaded(style.bold)) return 0.0f;
    const int face = style.bold ? 1 : 0;
    const float scale = style.size / kBakeSize;
    const float width = Measure(text, style);
    float x = rmin.x;
    if (style.align == TextAlign::Center) x = (rmin.x + rmax.x - width) * 0.5f;
    if (style.align == TextAlign::Right) x = rmax.x - width;
    // baseline so the face's ascent..descent box sits in the middle of the rectangle
    const float lineH = (ascent_[face] - descent_[face]) * scale;
    // Descent is negative, so subtracting it lifts the baseline above the bottom of the line box.
    // With a rectangle centred on y = 100, a scaled ascent of 30 and a descent of -10, lineH is 40
    // and the baseline is 100 - 20 + 10 = 90, so the box spans 80 to 120.
    const float baseline = (rmin.y + rmax.y) * 0.5f - lineH * 0.5f - descent_[face] * scale;
    const float inv = 1.0f / static_cast<float>(kAtlasSize);
    for (std::size_t i = 0; i < text.size();) {
        const Glyph& g = Find(NextCodepoint(text, i), style.bold);
        // A glyph with no width in the atlas, such as a space, gets no quad, but the pen still
        // moves on below.
        if (g.x1 > g.x0) {
            UiQuad q;
            q.kind = SpriteKind::Glyph;
            q.color = style.color;
            // glyph offsets are y-down from the baseline; the screen is y-up
            q.min = {x + g.xoff * scale, baseline - g.yoff2 * scale};
            q.max = {x + g.xoff2 * scale, baseline - g.yoff * scale};
            // The v values are swapped against the atlas rows: the quad's min is its lower edge on
            // screen and takes y1, the glyph's bottom row. Without the swap the letters would
            // stand on their heads.
            q.uv = {g.x0 * inv, g.y1 * inv, g.x1 * inv, g.y0 * inv};
            out.push_back(q);
        }
        x += g.advance * scale;
    }
    return width;
}

namespace {

// Positions are pixels from the bottom left: in a 400 by 800 viewport, (100, 600) becomes (-0.5,
// 0.5). Kind and fill method travel as floats, and adding 0.5 before the cast rounds them back to
// the whole number. The fragment shader compares the kind with literal numbers, so they must agree
// with SpriteKind's values. Its fill methods cut from the left (0), from the bottom (1) or
// clockwise from the top (2); a fill of 0.25 with method 2 leaves the upper right quarter.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec3 aKindFill;
uniform vec2 uViewport;
out vec2 vLocal;
out vec2 vUv;
out vec4 vColor;
flat out int vKind;
flat out int vMethod;
out float vFill;
void main() {
    vLocal = aLocal;
    vUv = aUv;
    vColor = aColor;
    vKind = int(aKindFill.x + 0.5);
    vMethod = int(aKindFill.z + 0.5);
    vFill = aKindFill.y;
    gl_Position = vec4(aPos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Sprites are drawn as signed distances in the quad's local square (-1..1); each keeps its
// own colours, tinted by the image colour as a sprite would be.
const char* kUiFs = R"(#version 330 core
in vec2 vLocal;
in vec2 vUv;
in vec4 vColor;
flat in int vKind;
flat in int vMethod;
in float vFill;
uniform sampler2D uAtlas;
uniform vec2 uViewport;
out vec4 outColor;
float sdCircle(vec2 p, float r) { return length(p) - r; }
float sdBox(vec2 p, vec2 b) { vec2 d = abs(p) - b; return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0); }
float sdSegment(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h);
}
float sdStar(vec2 p, float r, float rf) {
    const vec2 k1 = vec2(0.809016994375, -0.587785252292);
    const vec2 k2 = vec2(-k1.x, k1.y);
    p.x = abs(p.x);
    p -= 2.0 * max(dot(k1, p), 0.0) * k1;
    p -= 2.0 * max(dot(k2, p), 0.0) * k2;
    p.x = abs(p.x);
    p.y -= r;
    vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
    float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
// Rounded rectangle measured in pixels: the quad's half size comes from how fast the local
// coordinate changes per pixel, so corners stay round whatever the quad's aspect.
float sdRoundRectPx(vec2 q, vec2 halfPx, float r) { return sdBox(q, halfPx - vec2(r)) - r; }
float coverPx(float d) { return clamp(0.5 - d, 0.0, 1.0); }
float cover(float d) { float w = fwidth(d); return clamp(0.5 - d / max(w, 1e-4), 0.0, 1.0); }
void main() {
    vec2 p = vLocal;
    // before any discard, so the derivatives are defined for the whole quad
    vec2 halfPx = 1.0 / max(abs(vec2(dFdx(p.x), dFdy(p.y))), vec2(1e-5));
    vec2 q = p * halfPx;
    vec2 t = p * 0.5 + 0.5;
    if (vMethod == 0 && t.x > vFill) discard;
    if (vMethod == 1 && t.y > vFill) discard;
    if (vMethod == 2) {
        float a = atan(p.x, p.y) / 6.28318530718;
        if (a < 0.0) a += 1.0;
        if (a > vFill) discard;
    }
    vec4 c = vec4(1.0);
    if (vKind == 1) {
        c = vec4(1.0, 1.0, 1.0, texture(uAtlas, vUv).r);
    } else if (vKind == 2) {  // coin: gold disc, darker rim, inner ring
        float d = sdCircle(p, 0.92);
        vec3 gold = mix(vec3(0.96, 0.70, 0.10), vec3(1.0, 0.88, 0.35), t.y);
        float ring = cover(abs(sdCircle(p, 0.62)) - 0.06);
        float rim = cover(-(sdCircle(p, 0.80)));
        c = vec4(mix(gold * 0.78, gold, rim) * (1.0 - 0.2 * ring), cover(d));
    } else if (vKind == 3) {  // star: gold, lighter towards the top, with a thin darker edge
        float d = sdStar(p * vec2(1.0, -1.0) + vec2(0.0, -0.08), 0.95, 0.45);
        vec3 gold = mix(vec3(1.0, 0.70, 0.05), vec3(1.0, 0.93, 0.45), t.y);
        c = vec4(mix(gold, gold * 0.7, cover(-d - 0.06)), cover(d));
    } else if (vKind == 9) {  // empty star slot: dark, translucent, light outline
        float d = sdStar(p * vec2(1.0, -1.0) + vec2(0.0, -0.08), 0.95, 0.45);
        float edge = cover(abs(d) - 0.035);
        c = vec4(mix(vec3(0.08, 0.07, 0.2), vec3(0.55, 0.55, 0.75), edge), max(cover(d) * 0.55, edge));
    } else if (vKind == 4) {  // key: ring bow, shaft and two teeth
        float bow = abs(sdCircle(p - vec2(-0.5, 0.0), 0.32)) - 0.12;
        float shaft = sdBox(p - vec2(0.25, 0.0), vec2(0.5, 0.09));
        float t1 = sdBox(p - vec2(0.55, -0.18), vec2(0.07, 0.14));
        float t2 = sdBox(p - vec2(0.78, -0.18), vec2(0.07, 0.18));
        float d = min(min(bow, shaft), min(t1, t2));
        c = vec4(vec3(1.0, 0.80, 0.2), cover(d));
    } else if (vKind == 5) {  // tick
        float d = min(sdSegment(p, vec2(-0.65, 0.05), vec2(-0.2, -0.45)), sdSegment(p, vec2(-0.2, -0.45), vec2(0.7, 0.6))) - 0.14;
        c = vec4(vec3(0.25, 0.85, 0.3), cover(d));
    } else if (vKind == 6) {  // joystick base: translucent disc with a ring
        // dark inside so it reads on a light floor, a white ring so it reads on a dark one
        float disc = cover(sdCircle(p, 0.96));
        float ring = cover(abs(sdCircle(p, 0.9)) - 0.05);
        c = vec4(mix(vec3(0.05, 0.05, 0.12), vec3(1.0), ring), disc * 0.3 + ring * 0.55);
    } else if (vKind == 7) {  // joystick knob
        float d = sdCircle(p, 0.9);
        c = vec4(mix(vec3(1.0), vec3(0.75, 0.78, 0.85), cover(-d - 0.12)), cover(d) * 0.92);
    } else if (vKind == 8) {  // hand: palm, pointing finger, thumb
        float palm = sdBox(p - vec2(0.0, -0.4), vec2(0.38, 0.32)) - 0.15;
        float finger = sdSegment(p, vec2(-0.12, -0.2), vec2(-0.12, 0.78)) - 0.15;
        float thumb = sdSegment(p, vec2(-0.45, -0.35), vec2(-0.72, 0.05)) - 0.12;
        float d = min(palm, min(finger, thumb));
        float edge = cover(abs(d) - 0.04);
        c = vec4(mix(vec3(1.0), vec3(0.15), edge), cover(d - 0.04));
    } else if (vKind == 10) {  // panel: rounded card, a faint light border
        float r = min(min(halfPx.x, halfPx.y) * 0.45, 0.03 * uViewport.x);
        float d = sdRoundRectPx(q, halfPx, r);
        float border = coverPx(abs(d + 1.5) - 1.0);
        c = vec4(mix(vec3(1.0), vec3(1.35), border), coverPx(d));
    } else if (vKind == 12) {  // alert badge: red disc, white border, a bold white "!"
        float disc = sdCircle(p, 0.92);
        float border = cover(abs(sdCircle(p, 0.84)) - 0.08);
        float bar = sdSegment(p, vec2(0.0, 0.12), vec2(0.0, 0.52)) - 0.13;
        float dot = sdCircle(p - vec2(0.0, -0.42), 0.14);
        float mark = cover(min(bar, dot));
        vec3 red = mix(vec3(0.85, 0.08, 0.08), vec3(1.0, 0.3, 0.2), t.y);
        c = vec4(mix(red, vec3(1.0), max(border, mark)), cover(disc));
    } else if (vKind == 13) {  // ring: a soft-edged band (progress rings fill it clockwise)
        float d = abs(sdCircle(p, 0.78)) - 0.14;
        float glow = clamp(1.0 - abs(sdCircle(p, 0.78)) / 0.3, 0.0, 1.0);
        c = vec4(vec3(1.0), max(cover(d), glow * glow * 0.35));
    } else if (vKind == 14) {  // padlock: a gold body with a keyhole under a grey shackle
        float shackle = abs(sdBox(p - vec2(0.0, 0.32), vec2(0.3, 0.3)) - 0.12) - 0.1;
        shackle = max(shackle, -(p.y - 0.1));
        float body = sdBox(p - vec2(0.0, -0.35), vec2(0.62, 0.48)) - 0.1;
        float hole = min(sdCircle(p - vec2(0.0, -0.22), 0.13), sdBox(p - vec2(0.0, -0.45), vec2(0.05, 0.18)));
        vec3 gold = mix(vec3(0.85, 0.55, 0.05), vec3(1.0, 0.85, 0.3), t.y);
        vec3 col = body < 0.0 ? (hole < 0.0 ? vec3(0.25, 0.15, 0.02) : gold) : vec3(0.78, 0.8, 0.86);
        float edge = cover(abs(min(body, shackle)) - 0.03);
        c = vec4(mix(col, col * 0.55, edge), cover(min(body, shackle)));
    } else if (vKind == 11) {  // button: rounded, a darker lip along the bottom, lighter top
        float r = min(min(halfPx.x, halfPx.y) * 0.5, 0.035 * uViewport.x);
        float d = sdRoundRectPx(q, halfPx, r);
        float lip = clamp(0.12 * halfPx.y, 2.0, 0.012 * uViewport.x);
        float top = sdRoundRectPx(q - vec2(0.0, lip * 0.5), halfPx - vec2(0.0, lip * 0.5), r);
        vec3 col = mix(vec3(0.7), vec3(1.0), coverPx(top)) * mix(0.94, 1.08, t.y);
        c = vec4(col, coverPx(d));
    } else if (vKind == 20) {  // logo: a wisp (round head, scalloped hem, two eyes) in a glowing ring
        float ring = abs(sdCircle(p, 0.86)) - 0.035;
        float body = min(sdCircle(p - vec2(0.0, 0.12), 0.40), sdBox(p - vec2(0.0, -0.16), vec2(0.40, 0.28)));
        for (int i = 0; i < 3; ++i) body = max(body, -sdCircle(p - vec2(-0.27 + 0.27 * float(i), -0.47), 0.115));
        float eyes = min(sdCircle((p - vec2(-0.15, 0.14)) * vec2(1.0, 0.75), 0.07),
                         sdCircle((p - vec2(0.15, 0.14)) * vec2(1.0, 0.75), 0.07));
        float glow = exp(-max(body, 0.0) * 9.0) * 0.45 + exp(-max(ring, 0.0) * 14.0) * 0.35;
        vec3 col = vec3(0.45, 0.9, 1.0);
        col = mix(col, mix(vec3(0.80, 0.96, 1.0), vec3(1.0), t.y), cover(body));
        col = mix(col, vec3(0.08, 0.07, 0.2), cover(eyes) * cover(body));
        c = vec4(col, max(max(cover(body), cover(ring)), glow * cover(sdCircle(p, 0.99))));
    }
    c *= vColor;
    if (c.a <= 0.002) discard;
    outColor = c;
}
)";

}  // namespace

// Reads the atlas only here and keeps no reference to it, so later changes to its pixels would not
// reach the texture.
UiRenderer::UiRenderer(const FontAtlas& fonts) {
    program_ = gl::Program(kUiVs, kUiFs, "ui");
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // One vertex is 13 floats, or 52 bytes: position, local coordinate, atlas coordinate, colour,
    // and then kind, fill and fill method. The sizes add up to 13 and give byte offsets of 0, 8,
    // 16, 24 and 40. They have to match the shader's locations and the order in which Draw writes
    // the values.
    constexpr GLsizei stride = 13 * sizeof(float);
    const int sizes[5] = {2, 2, 2, 4, 3};
    std::size_t offset = 0;
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        // The vertex array records the buffer bound at this moment, so vbo_ has to be bound before
        // the loop. Draw then only needs to bind vao_ to get the layout back.
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
        offset += static_cast<std::size_t>(sizes[i]) * sizeof(float);
    }
    glBindVertexArray(0);
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // The atlas has one byte per pixel and no row padding. The default alignment of 4 would
    // misread the rows whenever the width is not a multiple of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED,
                 GL_UNSIGNED_BYTE, fonts.Pixels().data());
    // The default minifying filter expects mipmaps, and none are made here; without this setting
    // the texture would be incomplete and the glyphs would not show.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

UiRenderer::~UiRenderer() {
    glDeleteTextures(1, &atlas_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

// Quads are drawn in list order with no depth test, so a later one covers an earlier one. The
// whole list goes out in one draw call, and an empty list leaves the OpenGL state untouched.
void UiRenderer::Draw(const std::vector<UiQuad>& quads, glm::ivec2 viewport) {
    drawCalls_ = 0;
    if (quads.empty()) return;
    vertices_.clear();
    for (const UiQuad& q : quads) {
        // Two triangles share the diagonal from min to max. A 0 takes the min side and a 1 the max
        // side, and c * 2 - 1 turns the same corner into the -1..1 square in which the shader
        // measures its shapes.
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            const float x = c[0] ? q.max.x : q.min.x, y = c[1] ? q.max.y : q.min.y;
            const float u = c[0] ? q.uv.z : q.uv.x, v = c[1] ? q.uv.w : q.uv.y;
            vertices_.insert(vertices_.end(), {x, y, c[0] * 2.0f - 1.0f, c[1] * 2.0f - 1.0f, u, v, q.color.r,
                                               q.color.g, q.color.b, q.color.a, static_cast<float>(q.kind),
                                               q.fill, static_cast<float>(q.fillMethod)});
        }
    }
    glViewport(0, 0, viewport.x, viewport.y);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Colour blends in the usual way, but alpha uses a source factor of 1 so that an opaque target
    // stays opaque: 0.5 over 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(glGetUniformLocation(program_, "uViewport"), static_cast<float>(viewport.x),
                static_cast<float>(viewport.y));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glUniform1i(glGetUniformLocation(program_, "uAtlas"), 0);
    glBindVertexArray(vao_);
    gl::Upload(GL_ARRAY_BUFFER, vbo_, capacity_, vertices_.data(), vertices_.size() * sizeof(float));
    // Six vertices per quad: ten quads fill 780 floats, and 780 / 13 gives 60 vertices. The
    // divisor must change along with the vertex layout.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / 13));
    ++drawCalls_;
    glBindVertexArray(0);
    // Blending is switched off again for whatever draws next, but the depth test stays off, so
    // code that needs it has to enable it.
    glDisable(GL_BLEND);
}

}  // namespace player
