/*
 * Draws a level from above into a PNG, with the track of a scripted run if one is given. DrawMap
 * loads the level through a GameSession, reads its model, and may play the script in a second
 * session while noting the player's position frame by frame. It then paints onto a Canvas from the
 * ground up, so the order of the drawing calls decides what covers what. Positions are flattened
 * to two dimensions, where the vector's y holds the world's z.
 */
#include "map.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Wispfall/Player.hpp"
#include "engine/input.hpp"
#include "engine/scene.hpp"
#include "engine/trace.hpp"
#include "level_model.hpp"
#include "session.hpp"

namespace wispfall_tools {

namespace {

// The alpha is the weight used when blending; the canvas itself stores none.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// An RGB picture of three bytes per pixel, top row first, addressed in world metres. The shapes
// may reach past the edges, because Blend drops the pixels outside.
class Canvas {
  public:
    Canvas(glm::vec2 min, glm::vec2 max, int ppm) : min_(min), ppm_(static_cast<float>(ppm)) {
        // Rounded up so that a partial pixel at the border is still covered, and at least 1 so
        // that the picture is not empty.
        w_ = std::max(1, static_cast<int>(std::ceil((max.x - min.x) * ppm_)));
        h_ = std::max(1, static_cast<int>(std::ceil((max.y - min.y) * ppm_)));
        px_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 3, 0);
    }
    int W() const { return w_; }
    int H() const { return h_; }
    // North (+z) is up, as the level is seen from the camera behind the player.
    glm::vec2 World(int x, int y) const {
        // Gives the middle of the pixel, hence the added half; the row is counted from the bottom
        // because picture rows run downwards.
        return {min_.x + (static_cast<float>(x) + 0.5f) / ppm_,
                min_.y + (static_cast<float>(h_ - 1 - y) + 0.5f) / ppm_};
    }
    glm::ivec2 Pixel(glm::vec2 w) const {
        // The inverse of World. It uses floor, not a plain cast, so a point just left of the map
        // gets column -1 and not 0. With 160 rows, 16 pixels a metre and a lower edge at 0, height
        // 1.0 lands in row 159 - 16 = 143.
        return {static_cast<int>(std::floor((w.x - min_.x) * ppm_)),
                h_ - 1 - static_cast<int>(std::floor((w.y - min_.y) * ppm_))};
    }
    void Blend(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        std::uint8_t* p =
            &px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) *
                 3];
        const float a = c.a / 255.0f;
        p[0] = static_cast<std::uint8_t>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<std::uint8_t>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<std::uint8_t>(p[2] + (c.b - p[2]) * a);
    }
    void Fill(Rgba c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) Blend(x, y, c);
    }
    // Tests the pixel centres inside the bounding box of the corners, so rotated footprints come
    // out right too.
    void Area(const Footprint& f, Rgba c) {
        glm::vec2 lo = f.p[0], hi = f.p[0];
        for (const auto& q : f.p) {
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
        // The high y goes with the first corner, since north is up and has the smaller row number.
        const glm::ivec2 a = Pixel({lo.x, hi.y}), b = Pixel({hi.x, lo.y});
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x)
                if (f.Contains(World(x, y))) Blend(x, y, c);
    }
    void Disc(glm::vec2 centre, float radius, Rgba c) {
        // The negated second component picks the top left corner first and then the bottom right,
        // as in Area.
        const glm::ivec2 a = Pixel(centre - glm::vec2(radius, -radius)),
                         b = Pixel(centre + glm::vec2(radius, -radius));
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x)
                if (glm::length(World(x, y) - centre) <= radius) Blend(x, y, c);
    }
    // Stamps discs about half a pixel apart, 32 steps for a metre at 16 pixels. At least one step
    // is taken, so a line of no length still leaves a dot. The discs overlap, so a translucent
    // colour builds up to nearly opaque.
    void Line(glm::vec2 from, glm::vec2 to, float width, Rgba c) {
        const float len = glm::length(to - from);
        const int steps = std::max(1, static_cast<int>(len * ppm_ * 2.0f));
        for (int s = 0; s <= steps; ++s) {
            const glm::vec2 p = from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps));
            Disc(p, width * 0.5f, c);
        }
    }
    bool Write(const std::filesystem::path& file) const {
        return stbi_write_png(file.string().c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0;
    }

  private:
    glm::vec2 min_;
    float ppm_;
    int w_ = 0, h_ = 0;
    std::vector<std::uint8_t> px_;
};

// Yaw 0 points to +z, up in the picture, and 90 degrees to +x, to the right.
glm::vec2 Dir(float yawDegrees) {
    const float a = glm::radians(yawDegrees);
    return {std::sin(a), std::cos(a)};
}

std::string ReadFile(const std::filesystem::path& f, bool& ok) {
    std::ifstream in(f);
    ok = static_cast<bool>(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int DrawMap(const MapOptions& o, std::ostream& out, std::ostream& err) {
    const std::string file = SceneFile(o.scene).string();
    LevelModel m;
    std::vector<glm::vec2> path;
    std::vector<glm::vec2> catches;
    try {
        {
            // The inner block ends this session before the scripted run starts its own; the model
            // is kept in m.
            GameSession session;
            session.Load(o.scene);
            session.Step();
            m = ReadLevel(file);
        }
        if (!o.script.empty()) {
            bool ok = false;
            const std::string text = ReadFile(o.script, ok);
            if (!ok) {
                err << o.script.string() << ": cannot read the input script\n";
                return 1;
            }
            // Capture must be on before the run, as catches and the end of the level are
            // recognised by the signals in the trace.
            engine::Trace::SetCapture(true);
            GameSession session(engine::ScriptedInput::Parse(text, o.script.string()));
            session.Load(o.scene);
            // At most 7200 frames, two minutes at 60 a second, in case the script neither wins nor
            // loses.
            for (int f = 0; f < 60 * 120; ++f) {
                // Clearing before the step means that a signal found below belongs to this frame,
                // so one catch is not counted again later.
                engine::Trace::ClearLines();
                session.Step();
                if (auto* p = engine::SceneManager::FindObjectOfType<Wispfall::Player>()) {
                    const glm::vec3 q = p->transform().Position();
                    path.emplace_back(q.x, q.z);
                }
                // A catch is marked where the player stood, not at the ghost, so there must be a
                // position to take.
                if (!engine::Trace::Find("signal", "GameSignals.GhostCaptureStartSignal").empty() &&
                    !path.empty())
                    catches.push_back(path.back());
                if (!engine::Trace::Find("signal", "LevelCompleteSignal").empty() ||
                    !engine::Trace::Find("signal", "LevelFailSignal").empty())
                    break;
            }
            engine::Trace::SetCapture(false);
        }
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return 1;
    }
    if (m.floors.empty()) {
        err << file << ": no floor to draw (box colliders on the Ground layer)\n";
        return 1;
    }
    const Grid g = Grid::Build(m);
    // Doors locked and the gate shut: the view cones are drawn as they are blocked at the start,
    // even if the script opens something.
    std::vector<bool> locked(m.doors.size(), true);
    const auto solid = g.SolidNow(locked, true);

    // Half a metre of margin on all sides keeps shapes at the edge from being cut off.
    Canvas c(m.min - glm::vec2(0.5f), m.max + glm::vec2(0.5f), o.pixelsPerMetre);
    c.Fill({22, 20, 48, 255});
    for (const auto& f : m.floors) c.Area(f, {214, 190, 140, 255});
    // A faint metre grid helps to read distances.
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            const glm::vec2 w = c.World(x, y);
            // Subtracting the floor gives the part within a metre even for negative positions:
            // -0.3 becomes 0.7. A part smaller than one pixel marks a grid line.
            const float fx = w.x - std::floor(w.x), fz = w.y - std::floor(w.y);
            const float px = 1.0f / static_cast<float>(o.pixelsPerMetre);
            if (fx < px || fz < px) c.Blend(x, y, {0, 0, 0, 18});
        }
    for (const auto& s : m.stages)
        c.Area(s.area,
               {static_cast<std::uint8_t>(s.color.r * 255), static_cast<std::uint8_t>(s.color.g * 255),
                static_cast<std::uint8_t>(s.color.b * 255), 200});
    if (m.finish) c.Area(*m.finish, {60, 230, 110, 220});
    for (const auto& ghost : m.ghosts) {
        // The angle is measured from the facing direction to either side, so a view of 90 degrees
        // reaches 45 each way.
        const float half = ghost.viewAngle * 0.5f;
        const glm::vec2 f = Dir(ghost.yaw);
        const float r = ghost.viewRange;
        const glm::ivec2 a = c.Pixel(ghost.pos + glm::vec2(-r, r)), b = c.Pixel(ghost.pos + glm::vec2(r, -r));
        for (int y = a.y; y <= b.y; ++y)
            for (int x = a.x; x <= b.x; ++x) {
                const glm::vec2 w = c.World(x, y);
                const glm::vec2 to = w - ghost.pos;
                const float d = glm::length(to);
                // The ghost's own spot is skipped too, because the direction is divided by the
                // distance.
                if (d > r || d < 1e-3f) continue;
                // Rounding can push the dot product slightly past 1, where acos would give no
                // number.
                const float ang = glm::degrees(std::acos(std::clamp(glm::dot(f, to / d), -1.0f, 1.0f)));
                if (ang > half) continue;
                // Tints just what the ghost has a clear line to, so walls and closed doors cut
                // shadows into the cone.
                if (!g.Clear(ghost.pos, w, solid)) continue;
                c.Blend(x, y, {235, 60, 70, 95});
            }
    }
    // Painted after the cones, so that their tint does not colour the walls.
    for (const auto& f : m.walls) c.Area(f, {112, 72, 168, 255});
    for (const auto& d : m.doors) {
        c.Area(d.zone, {250, 220, 90, 60});
        c.Area(d.leaf, {150, 95, 45, 255});
        c.Disc(d.leaf.Centre(), 0.3f, {250, 200, 40, 255});
    }
    if (m.gate) c.Area(*m.gate, {90, 40, 80, 255});
    // Runs between the midpoints of two opposite sides, p[0]-p[3] and p[1]-p[2], and so through
    // the middle of the gate.
    if (m.gate)
        c.Line(m.gate->p[0] * 0.5f + m.gate->p[3] * 0.5f, m.gate->p[1] * 0.5f + m.gate->p[2] * 0.5f, 0.12f,
               {90, 240, 120, 255});
    for (const auto& gem : m.gems) c.Disc(gem.pos, 0.25f, {230, 60, 220, 255});
    for (const auto& k : m.keys) {
        c.Disc(k.pos, 0.32f, {250, 200, 40, 255});
        c.Line(k.pos, k.pos + glm::vec2(0.45f, 0.0f), 0.14f, {250, 200, 40, 255});
    }
    for (const auto& ghost : m.ghosts) {
        c.Disc(ghost.pos, 0.45f, ghost.wanders ? Rgba{120, 230, 255, 255} : Rgba{60, 170, 230, 255});
        c.Line(ghost.pos, ghost.pos + Dir(ghost.yaw) * 0.8f, 0.14f, {20, 40, 80, 255});
    }
    if (m.player) {
        c.Disc(m.player->pos, 0.5f, {250, 140, 40, 255});
        c.Line(m.player->pos, m.player->pos + Dir(m.playerYaw) * 0.9f, 0.16f, {120, 50, 10, 255});
    }
    // Starts at the second point, so a missing or one-point path draws no line.
    for (std::size_t i = 1; i < path.size(); ++i) c.Line(path[i - 1], path[i], 0.12f, {255, 255, 255, 230});
    // One dot every 60 frames, so wide gaps between dots show fast stretches and crowded dots show
    // waiting.
    for (std::size_t i = 0; i < path.size(); i += 60) c.Disc(path[i], 0.12f, {20, 20, 20, 255});
    for (const auto& p : catches) c.Disc(p, 0.22f, {255, 255, 80, 255});
    if (!c.Write(o.output)) {
        err << o.output.string() << ": cannot write the picture\n";
        return 1;
    }
    out << "Wrote " << o.output.string() << " (" << c.W() << "x" << c.H() << ")";
    if (!path.empty()) out << " with a run of " << path.size() << " frames";
    out << '\n';
    return 0;
}

}  // namespace wispfall_tools
