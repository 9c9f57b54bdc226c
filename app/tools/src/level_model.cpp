/*
 * Reduces the active scene to flat shapes on the ground plane, then rasterises them into a grid
 * for path and sight queries. ReadLevel gathers a LevelModel from scene lookups, and Grid::Build
 * turns that model into flat arrays indexed by y * w + x. Cells of locked doors and the gate are
 * kept apart from the static ones, so Blocking and SolidNow can lay the current state over a copy.
 * Blocking's result feeds Distances, whose result feeds DistanceTo; SolidNow's result feeds Clear.
 * Door flags follow the order of the model's doors, and every array passed in must come from the
 * same grid.
 */
#include "level_model.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "Wispfall/Capture.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Player.hpp"
#include "Wispfall/SourceControl.hpp"
#include "Wispfall/Stages.hpp"
#include "engine/camera.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/physics/components.hpp"
#include "engine/scene.hpp"

namespace wispfall_tools {

namespace {
// The sign tells on which side of a the vector b lies: (1, 0) with (0, 1) gives 1, swapped gives
// -1. Contains relies on this sign.
float Cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// Projects q on the segment and clamps to its ends. For q (3, 1) and a segment from (0, 0) to (2,
// 0), t is 6 / 4 = 1.5, clamped to 1, so the distance is measured to (2, 0) and is about 1.41. A
// zero length would divide by zero, so t stays 0 there.
float SegmentDistance(glm::vec2 q, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(q - (a + ab * t));
}

// Takes the mesh as a unit square centred on its local origin; position, rotation and scale come
// from the transform. Height is dropped, and world z becomes the second component.
Footprint MeshFootprint(const engine::Transform& t) {
    Footprint f;
    const glm::vec2 s[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 w = t.TransformPoint(glm::vec3(s[i].x, 0.0f, s[i].y));
        f.p[static_cast<std::size_t>(i)] = {w.x, w.z};
    }
    return f;
}

// Walks up the parent chain and compares addresses, so the root counts as lying under itself.
bool Under(const engine::Transform& t, const engine::Transform& root) {
    for (const engine::Transform* p = &t; p; p = p->Parent())
        if (p == &root) return true;
    return false;
}
}  // namespace

// A point is inside a convex quad when it lies on the same side of all four edges. Only mixed
// signs reject it, so the corners may run in either direction.
bool Footprint::Contains(glm::vec2 q) const {
    bool pos = false, neg = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const float c = Cross(p[(i + 1) % 4] - p[i], q - p[i]);
        // The tolerance keeps a point on an edge inside despite rounding: a cross product this
        // small votes for neither side.
        if (c > 1e-6f) pos = true;
        if (c < -1e-6f) neg = true;
    }
    return !(pos && neg);
}

float Footprint::Distance(glm::vec2 q) const {
    if (Contains(q)) return 0.0f;
    float d = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < 4; ++i) d = std::min(d, SegmentDistance(q, p[i], p[(i + 1) % 4]));
    return d;
}

// The corners are built in the collider's local space around its centre offset and then
// transformed, so a turned or scaled box gives a turned or scaled quad. A collider that is not a
// box is treated as one local unit wide and deep.
Footprint FootprintOf(const engine::Collider& collider) {
    Footprint f;
    const auto* box = dynamic_cast<const engine::BoxCollider*>(&collider);
    const glm::vec3 c = collider.Center();
    const glm::vec3 half = box ? box->Size() * 0.5f : glm::vec3(0.5f);
    const glm::vec2 s[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 w =
            collider.transform().TransformPoint(c + glm::vec3(s[i].x * half.x, 0.0f, s[i].y * half.z));
        f.p[static_cast<std::size_t>(i)] = {w.x, w.z};
    }
    return f;
}

LevelModel ReadLevel(const std::string& file) {
    LevelModel m;
    m.file = file;
    const int ground = engine::BuildList::LayerFromName("Ground");
    const int obstacle = engine::BuildList::LayerFromName("Obstacle");

    std::vector<Wispfall::FinalControl*> gates;
    engine::SceneManager::FindObjectsOfType(gates);
    const engine::Transform* gateRoot = nullptr;
    // Only the first gate found is modelled. Its root is remembered even when it has no box of its
    // own, because the wall pass below needs it.
    if (!gates.empty()) {
        gateRoot = &gates[0]->transform();
        m.gatePath = gateRoot->Path();
        if (auto* c = gates[0]->gameObject().GetComponent<engine::BoxCollider>()) m.gate = FootprintOf(*c);
    }
    std::vector<Wispfall::LockedDoor*> doors;
    engine::SceneManager::FindObjectsOfType(doors);
    for (auto* d : doors) {
        DoorInfo info;
        info.path = d->transform().Path();
        const glm::vec3 p = d->transform().Position();
        info.pos = {p.x, p.z};
        if (auto* zone = d->gameObject().GetComponent<engine::BoxCollider>()) info.zone = FootprintOf(*zone);
        std::vector<engine::BoxCollider*> boxes;
        d->gameObject().GetComponentsInChildren(boxes);
        // Triggers do not stop the player, so only a solid box can be the leaf; with several, the
        // last one in the list is kept.
        for (auto* b : boxes)
            if (!b->IsTrigger()) info.leaf = FootprintOf(*b);
        // A door that is already open is not recorded, yet it stays in the local list so that the
        // wall pass can still leave out its boxes.
        if (d->Locked()) m.doors.push_back(info);
    }
    std::vector<engine::BoxCollider*> boxes;
    engine::SceneManager::FindObjectsOfType(boxes);
    for (auto* b : boxes) {
        if (b->IsTrigger()) continue;
        const int layer = b->gameObject().Layer();
        if (layer == ground) {
            m.floors.push_back(FootprintOf(*b));
            continue;
        }
        if (layer != obstacle) continue;
        // Gate and door boxes must not become walls: walls are burnt into the static grid, and
        // opening the gate or a door could then never free their cells.
        if (gateRoot && Under(b->transform(), *gateRoot)) continue;
        bool leaf = false;
        for (auto* d : doors)
            if (Under(b->transform(), d->transform())) leaf = true;
        if (!leaf) m.walls.push_back(FootprintOf(*b));
    }
    std::vector<Wispfall::Key*> keys;
    engine::SceneManager::FindObjectsOfType(keys);
    for (auto* k : keys) {
        if (!k->gameObject().CompareTag("Collectible")) continue;  // carried copies are not pick-ups
        const glm::vec3 p = k->transform().Position();
        m.keys.push_back({k->transform().Path(), {p.x, p.z}});
    }
    std::vector<Wispfall::CurrencyTag*> gems;
    engine::SceneManager::FindObjectsOfType(gems);
    for (auto* g : gems) {
        const glm::vec3 p = g->transform().Position();
        m.gems.push_back({g->transform().Path(), {p.x, p.z}});
    }
    std::vector<Wispfall::GemsController*> gemControllers;
    engine::SceneManager::FindObjectsOfType(gemControllers, true);
    std::vector<Wispfall::Ghost*> ghosts;
    engine::SceneManager::FindObjectsOfType(ghosts);
    for (auto* g : ghosts) {
        GhostInfo info;
        info.path = g->transform().Path();
        const glm::vec3 p = g->transform().Position();
        info.pos = {p.x, p.z};
        const glm::vec3 f = g->transform().Forward();
        // With x first, 0 degrees faces +z and a forward of (1, 0, 0) gives 90. The player's yaw
        // below uses the same convention.
        info.yaw = glm::degrees(std::atan2(f.x, f.z));
        // Without this component the ghost keeps the defaults of GhostInfo: a full circle of view
        // with zero range.
        if (auto* v = g->gameObject().GetComponent<engine::EnemyVision>()) {
            info.viewAngle = v->viewAngle;
            info.viewRange = v->viewRange;
        }
        if (auto* r = g->gameObject().GetComponent<Wispfall::RandomRotation>())
            info.wanders = r->Enabled() && r->rotateSpeed > 0.0f;
        m.ghosts.push_back(info);
    }
    std::vector<Wispfall::StagesGenerator*> generators;
    engine::SceneManager::FindObjectsOfType(generators);
    for (auto* gen : generators) {
        const auto& placed = gen->Stages();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            auto* block = placed[i].Get();
            // A skipped block still uses up its index, so the later stages keep the colour entry
            // that matches their place in the list. Stages past the end of the colour data stay
            // white.
            if (!block || !block->StageMesh()) continue;
            StageInfo s;
            s.area = MeshFootprint(*block->StageMesh());
            s.multiplier = block->Multiplier();
            if (i < gen->stageMultipliersData.size()) s.color = gen->stageMultipliersData[i].color;
            m.stages.push_back(s);
        }
    }
    if (engine::GameObject* fin = engine::SceneManager::FindWithTag("Finish")) {
        m.finishPath = fin->transform().Path();
        if (auto* c = fin->GetComponent<engine::BoxCollider>()) m.finish = FootprintOf(*c);
    }
    if (auto* player = engine::SceneManager::FindObjectOfType<Wispfall::Player>()) {
        const glm::vec3 p = player->transform().Position();
        m.player = Named{player->transform().Path(), {p.x, p.z}};
        const glm::vec3 f = player->transform().Forward();
        m.playerYaw = glm::degrees(std::atan2(f.x, f.z));
    }
    m.source = engine::SceneManager::FindObjectOfType<Wispfall::SourceControl>() != nullptr;
    m.ghostsControl = engine::SceneManager::FindObjectOfType<Wispfall::GhostsControl>() != nullptr;
    engine::GameObject* cam = engine::SceneManager::MainCamera();
    // Needs both a Camera on the main camera object and a state machine somewhere in the scene.
    m.cameraRig = cam && cam->GetComponent<engine::Camera>() &&
                  engine::SceneManager::FindObjectOfType<engine::CameraStateMachine>() != nullptr;

    bool any = false;
    // The first corner seeds both bounds. Growing from the zero defaults would pull the origin
    // into a level that lies, say, between z 10 and 40. With no floors or walls the bounds stay
    // zero.
    auto grow = [&](const Footprint& f) {
        for (const auto& q : f.p) {
            if (!any) {
                m.min = m.max = q;
                any = true;
            }
            m.min = glm::min(m.min, q);
            m.max = glm::max(m.max, q);
        }
    };
    for (const auto& f : m.floors) grow(f);
    for (const auto& f : m.walls) grow(f);
    return m;
}

// Rounds the bounds outward to whole metres and adds a metre on each side. Bounds from (-3.2, 0)
// to (3.2, 40) give the origin (-5, -1) and a size of 10 by 42 metres, which is 40 by 168 cells at
// 0.25.
Grid Grid::Build(const LevelModel& m, float cell, float radius) {
    Grid g;
    g.cell = cell;
    g.radius = radius;
    g.origin = glm::floor(m.min) - glm::vec2(1.0f);
    const glm::vec2 size = glm::ceil(m.max) + glm::vec2(1.0f) - g.origin;
    g.w = std::max(1, static_cast<int>(std::ceil(size.x / cell)));
    g.h = std::max(1, static_cast<int>(std::ceil(size.y / cell)));
    const std::size_t n = static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
    g.floor.assign(n, 0);
    g.solid.assign(n, 0);
    g.blocked.assign(n, 0);
    // Appends the cells whose centre lies in the footprint (r of 0) or nearer to it than r. It
    // scans only the bounding box grown by r and clamped to the grid; the extra cell at the upper
    // end makes up for the cast rounding down.
    auto cellsNear = [&](const Footprint& f, float r, std::vector<int>& out) {
        glm::vec2 lo = f.p[0], hi = f.p[0];
        for (const auto& q : f.p) {
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
        const int x0 = std::max(0, static_cast<int>((lo.x - r - g.origin.x) / cell));
        const int x1 = std::min(g.w - 1, static_cast<int>((hi.x + r - g.origin.x) / cell) + 1);
        const int y0 = std::max(0, static_cast<int>((lo.y - r - g.origin.y) / cell));
        const int y1 = std::min(g.h - 1, static_cast<int>((hi.y + r - g.origin.y) / cell) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int i = y * g.w + x;
                // With a wall face at x = 2 and a radius of 0.45, a centre at 2.375 is blocked and
                // one at 2.625 is free.
                if (r <= 0.0f ? f.Contains(g.Centre(i)) : f.Distance(g.Centre(i)) < r) out.push_back(i);
            }
    };
    std::vector<int> tmp;
    for (const auto& f : m.floors) {
        tmp.clear();
        cellsNear(f, 0.0f, tmp);
        for (int i : tmp) g.floor[static_cast<std::size_t>(i)] = 1;
    }
    // Each wall is stamped twice: its exact shape for sight lines, and grown by the capsule's
    // radius for walking.
    for (const auto& f : m.walls) {
        tmp.clear();
        cellsNear(f, 0.0f, tmp);
        for (int i : tmp) g.solid[static_cast<std::size_t>(i)] = 1;
        tmp.clear();
        cellsNear(f, radius, tmp);
        for (int i : tmp) g.blocked[static_cast<std::size_t>(i)] = 1;
    }
    // Cells off the floor cannot be walked on but are not solid, so a sight line may cross a gap.
    for (std::size_t i = 0; i < n; ++i)
        if (!g.floor[i]) g.blocked[i] = 1;
    // Each door adds one entry to both lists, even when no cell is near it, so the indices stay in
    // step with the model's doors.
    for (const auto& d : m.doors) {
        g.doorCells.emplace_back();
        cellsNear(d.leaf, radius, g.doorCells.back());
        g.doorSolid.emplace_back();
        cellsNear(d.leaf, 0.0f, g.doorSolid.back());
    }
    if (m.gate) {
        cellsNear(*m.gate, radius, g.gateCells);
        cellsNear(*m.gate, 0.0f, g.gateSolid);
    }
    return g;
}

// Rounds down before the cast, because a plain cast goes towards zero: a point 0.1 m left of the
// origin gives -0.4, which would land in column 0 instead of outside.
int Grid::Index(glm::vec2 q) const {
    const int x = static_cast<int>(std::floor((q.x - origin.x) / cell));
    const int y = static_cast<int>(std::floor((q.y - origin.y) / cell));
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    return y * w + x;
}

// Starts from the static cells and only ever adds, so a cell shared with a wall stays blocked once
// the door opens. A door without a flag counts as open. The result is a snapshot and must be built
// again when a door or the gate changes.
std::vector<std::uint8_t> Grid::Blocking(const std::vector<bool>& doorLocked, bool gateShut) const {
    std::vector<std::uint8_t> b = blocked;
    for (std::size_t d = 0; d < doorCells.size() && d < doorLocked.size(); ++d)
        if (doorLocked[d])
            for (int i : doorCells[d]) b[static_cast<std::size_t>(i)] = 1;
    if (gateShut)
        for (int i : gateCells) b[static_cast<std::size_t>(i)] = 1;
    return b;
}

std::vector<std::uint8_t> Grid::SolidNow(const std::vector<bool>& doorLocked, bool gateShut) const {
    std::vector<std::uint8_t> s = solid;
    for (std::size_t d = 0; d < doorSolid.size() && d < doorLocked.size(); ++d)
        if (doorLocked[d])
            for (int i : doorSolid[d]) s[static_cast<std::size_t>(i)] = 1;
    if (gateShut)
        for (int i : gateSolid) s[static_cast<std::size_t>(i)] = 1;
    return s;
}

// Spreads out over the four direct neighbours at one cell length per step, so the first visit is
// the shortest. Lengths follow the grid axes: a target 3 m across and 4 m ahead is 7 m away, not
// 5. A start outside the grid leaves everything at -1.
std::vector<float> Grid::Distances(const std::vector<std::uint8_t>& b, glm::vec2 start) const {
    std::vector<float> dist(b.size(), -1.0f);
    int s = Index(start);
    if (s < 0) return dist;
    if (b[static_cast<std::size_t>(s)]) {
        // The capsule may stand a little closer to a wall than the grid allows: start from
        // the nearest free cell within half a metre.
        int best = -1;
        // Doubles as the search limit, since a centre must be strictly nearer than this to win. At
        // 0.25 m cells the window is 3 cells each way.
        float bestD = 0.6f;
        const int r = static_cast<int>(0.6f / cell) + 1;
        const int sx = s % w, sy = s / w;
        for (int y = std::max(0, sy - r); y <= std::min(h - 1, sy + r); ++y)
            for (int x = std::max(0, sx - r); x <= std::min(w - 1, sx + r); ++x) {
                const int i = y * w + x;
                const float d = glm::length(Centre(i) - start);
                if (!b[static_cast<std::size_t>(i)] && d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
        if (best < 0) return dist;
        s = best;
    }
    std::deque<int> q;
    dist[static_cast<std::size_t>(s)] = 0.0f;
    q.push_back(s);
    while (!q.empty()) {
        const int i = q.front();
        q.pop_front();
        const int x = i % w, y = i / w;
        // The column checks stop a step off the end of one row from wrapping into the next.
        const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1,
                             y + 1 < h ? i + w : -1};
        for (int j : next) {
            // A distance of 0 or more also marks a cell as visited. It is set when the cell is
            // queued, so no cell is queued twice.
            if (j < 0 || b[static_cast<std::size_t>(j)] || dist[static_cast<std::size_t>(j)] >= 0.0f)
                continue;
            dist[static_cast<std::size_t>(j)] = dist[static_cast<std::size_t>(i)] + cell;
            q.push_back(j);
        }
    }
    return dist;
}

// The target itself may lie in blocked cells, so the path ends at a reached cell nearby and the
// rest is added as a straight line that ignores walls. A cell at 5.25 m with 0.1 m left (5.35)
// beats one at 5.0 m with 0.4 m left (5.4).
float Grid::DistanceTo(const std::vector<float>& dist, const Footprint& f, float reach) const {
    glm::vec2 lo = f.p[0], hi = f.p[0];
    for (const auto& q : f.p) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    float best = -1.0f;
    const int x0 = std::max(0, static_cast<int>((lo.x - reach - origin.x) / cell));
    const int x1 = std::min(w - 1, static_cast<int>((hi.x + reach - origin.x) / cell) + 1);
    const int y0 = std::max(0, static_cast<int>((lo.y - reach - origin.y) / cell));
    const int y1 = std::min(h - 1, static_cast<int>((hi.y + reach - origin.y) / cell) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int i = y * w + x;
            const float d = dist[static_cast<std::size_t>(i)];
            // Unreached cells hold -1 and would otherwise win the minimum.
            if (d < 0.0f) continue;
            const float r = f.Distance(Centre(i));
            if (r > reach) continue;
            const float total = d + r;
            if (best < 0.0f || total < best) best = total;
        }
    return best;
}

float Grid::DistanceTo(const std::vector<float>& dist, glm::vec2 p, float reach) const {
    Footprint f;
    f.p = {p, p, p, p};
    return DistanceTo(dist, f, reach);
}

// Samples the line every half cell or slightly more: 2 m at 0.25 m cells makes 16 steps and 15
// samples. Both end points are left out, so standing in a solid cell does not block the view, and
// samples outside the grid count as clear.
bool Grid::Clear(glm::vec2 a, glm::vec2 b, const std::vector<std::uint8_t>& solidNow) const {
    const float len = glm::length(b - a);
    const int steps = std::max(1, static_cast<int>(len / (cell * 0.5f)));
    for (int s = 1; s < steps; ++s) {
        const int i = Index(a + (b - a) * (static_cast<float>(s) / static_cast<float>(steps)));
        if (i >= 0 && solidNow[static_cast<std::size_t>(i)]) return false;
    }
    return true;
}

}  // namespace wispfall_tools
