/*
 * Checks that levels can be completed, by testing which parts exist and what the player can reach
 * on a floor grid. Validate loads each scene in a fresh session, steps it once, reads the level
 * model and passes it to CheckLevel, which returns a list of error texts; an empty list means the
 * level is valid. Reachability is computed twice, with the gate shut and with it open, after
 * working out which doors can be unlocked.
 */
#include "validate.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "session.hpp"

namespace wispfall_tools {

namespace {
// How close the beam must come: it reaches about 5.8 units ahead of the player, so anything
// within a few metres of walkable floor can be touched by it.
constexpr float kBeamReach = 3.0f;
// Tighter than the beam's tolerance; used both to open doors and, later, to tell a door without a
// key from one that cannot be reached.
constexpr float kDoorReach = 1.5f;

std::string Obj(const LevelModel& m, const std::string& path, const std::string& what) {
    return m.file + ": object '" + path + "': " + what;
}
}  // namespace

// Collects errors instead of stopping at the first, so one run reports as much as possible.
// `counts` may be null.
std::vector<std::string> CheckLevel(const LevelModel& m, LevelCounts* counts) {
    std::vector<std::string> errors;
    auto fail = [&](const std::string& s) { errors.push_back(s); };
    if (!m.player) fail(m.file + ": no player (an object with Wispfall::Player)");
    if (!m.source) fail(m.file + ": no capture source (Wispfall::SourceControl)");
    if (!m.gate) fail(m.file + ": no gate (an object with Wispfall::FinalControl and a box collider)");
    if (!m.finish) fail(m.file + ": no finish (an object tagged \"Finish\" with a box collider)");
    if (!m.cameraRig)
        fail(m.file +
             ": no camera rig (an object tagged \"MainCamera\" with Engine::Camera, and an "
             "Engine::CameraStateMachine)");
    if (!m.ghostsControl) fail(m.file + ": no ghost roster (Wispfall::GhostsControl)");
    if (m.ghosts.empty()) fail(m.file + ": no ghosts: the gate would never open");
    if (m.floors.empty()) fail(m.file + ": no floor (box colliders on the Ground layer)");
    // Filled before the early return below, so the counts are set even for a level that has no
    // player or floor.
    if (counts)
        *counts = {static_cast<int>(m.ghosts.size()), static_cast<int>(m.keys.size()),
                   static_cast<int>(m.doors.size()), static_cast<int>(m.gems.size()),
                   static_cast<int>(m.stages.size())};
    // The grid search needs a start point and some floor, and the player is dereferenced below.
    // Other missing parts do not stop the remaining checks.
    if (!m.player || m.floors.empty()) return errors;

    const Grid g = Grid::Build(m);
    const glm::vec2 start = m.player->pos;
    {
        // The index is negative when the position has no grid cell, so that is tested before it is
        // used as a subscript.
        const int s = g.Index(start);
        if (s < 0 || !g.floor[static_cast<std::size_t>(s)])
            fail(Obj(m, m.player->path, "the player starts off the floor"));
    }

    // Keys and doors in the order a player can take them: a key is carried until a door uses
    // it, and the row holds one key at most (a second pick-up only swaps it).
    std::vector<bool> locked(m.doors.size(), true);
    std::vector<bool> taken(m.keys.size(), false);
    bool held = false;
    std::vector<float> dist;
    // Repeats until nothing changes, with at most one pick-up or one unlocking per pass. With key
    // A in the open, key B behind door 1, and door 2 beyond, the passes take A, open 1, take B,
    // open 2, and the fifth finds nothing and stops. Each change uses up an untaken key or a
    // locked door, so the loop ends. The last pass changes nothing, which leaves `dist` matching
    // the final `locked` state for the checks below.
    for (;;) {
        dist = g.Distances(g.Blocking(locked, true), start);
        bool changed = false;
        if (!held)
            for (std::size_t k = 0; k < m.keys.size() && !changed; ++k)
                if (!taken[k] && g.DistanceTo(dist, m.keys[k].pos, kBeamReach) >= 0.0f) {
                    taken[k] = held = changed = true;
                }
        if (held && !changed)
            for (std::size_t d = 0; d < m.doors.size() && !changed; ++d)
                if (locked[d] && g.DistanceTo(dist, m.doors[d].zone, kDoorReach) >= 0.0f) {
                    // Opening the door spends the key, so another can be picked up on a later
                    // pass, once the distances include the floor behind this door.
                    locked[d] = false;
                    held = false;
                    changed = true;
                }
        if (!changed) break;
    }
    for (std::size_t d = 0; d < m.doors.size(); ++d) {
        // A door that is still locked but reachable means no key was in hand when the loop ended,
        // otherwise the loop would have opened it.
        if (!locked[d]) continue;
        if (g.DistanceTo(dist, m.doors[d].zone, kDoorReach) >= 0.0f)
            fail(Obj(m, m.doors[d].path,
                     "locked door has no key reachable before it (every key the player can reach is "
                     "behind it or already used)"));
        else
            fail(Obj(m, m.doors[d].path, "locked door cannot be reached from the player's start"));
    }
    // An untaken key is not an error by itself. With three keys in the open and one door, the
    // first opens the door, the second stays in hand and the third is left over but reachable.
    for (std::size_t k = 0; k < m.keys.size(); ++k)
        if (!taken[k] && g.DistanceTo(dist, m.keys[k].pos, kBeamReach) < 0.0f)
            fail(Obj(m, m.keys[k].path, "key cannot be reached from the player's start"));

    // Everything the player must catch lies before the gate: `dist` is the floor reachable
    // with every openable door open and the gate shut.
    auto inside = [&](const Named& n, const char* what) {
        // Floor is tested before walls, and a false result skips the distance test at the call, so
        // a misplaced object gets one error rather than two.
        const int i = g.Index(n.pos);
        if (i < 0 || !g.floor[static_cast<std::size_t>(i)]) {
            fail(Obj(m, n.path, std::string(what) + " stands outside the walls (off the floor)"));
            return false;
        }
        if (g.solid[static_cast<std::size_t>(i)]) {
            fail(Obj(m, n.path, std::string(what) + " stands inside a wall"));
            return false;
        }
        return true;
    };
    for (const auto& ghost : m.ghosts)
        if (inside(ghost, "ghost") && g.DistanceTo(dist, ghost.pos, kBeamReach) < 0.0f)
            fail(Obj(m, ghost.path, "ghost cannot be reached before the gate (walled off or beyond it)"));
    // Doors that could not be opened still block here; only the gate is lifted. Gems are measured
    // against this map and may lie beyond the gate, while ghosts may not.
    const std::vector<float> open = g.Distances(g.Blocking(locked, false), start);
    for (const auto& gem : m.gems)
        if (inside(gem, "gem") && g.DistanceTo(open, gem.pos, kBeamReach) < 0.0f)
            fail(Obj(m, gem.path, "gem cannot be reached"));
    // The finish must be reachable with the gate open and unreachable with it shut. The 0.3
    // tolerance is far below the beam's 3.0, so being within beam range is not enough. Without a
    // gate the second test is skipped, as its absence has already been reported.
    if (m.finish) {
        if (g.DistanceTo(open, *m.finish, 0.3f) < 0.0f)
            fail(Obj(m, m.finishPath, "finish cannot be reached from the player's start on the floor"));
        else if (m.gate && g.DistanceTo(dist, *m.finish, 0.3f) >= 0.0f)
            fail(Obj(m, m.finishPath, "finish can be reached without passing the gate"));
    }
    return errors;
}

std::vector<std::string> LevelScenes() {
    std::vector<std::pair<int, std::string>> levels;
    // Only names made entirely of digits count as levels. The limit of eight digits keeps the
    // value at 99999999 or less, so std::stoi cannot overflow a 32-bit int.
    for (const auto& name : engine::BuildList::Scenes())
        if (!name.empty() && name.size() < 9 &&
            std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            levels.emplace_back(std::stoi(name), name);
    // Sorts by number, so "2" comes before "10"; equal numbers such as "01" and "1" fall back to
    // text order.
    std::sort(levels.begin(), levels.end());
    std::vector<std::string> out;
    for (auto& l : levels) out.push_back(l.second);
    return out;
}

int Validate(const std::vector<std::string>& scenesIn, std::ostream& out, std::ostream& err) {
    // Must come before LevelScenes, which reads the build list.
    engine::BuildList::Reload();
    const std::vector<std::string> scenes = scenesIn.empty() ? LevelScenes() : scenesIn;
    if (scenes.empty()) {
        err << (engine::Paths::AssetsPath() / "build.json").string() << ": no level scenes to check\n";
        return 1;
    }
    int bad = 0;
    for (const auto& scene : scenes) {
        const std::string file = SceneFile(scene).string();
        std::vector<std::string> errors;
        LevelCounts c;
        // An exception becomes an error of this scene alone, and the remaining scenes are still
        // checked.
        try {
            GameSession session;
            session.Load(scene);
            session.Step();  // generated pieces (stages) appear on the first frame
            errors = CheckLevel(ReadLevel(file), &c);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        if (errors.empty()) {
            out << file << ": ok: " << c.ghosts << " ghost(s), " << c.keys << " key(s), " << c.doors
                << " door(s), " << c.gems << " gem(s), " << c.stages << " stage(s)\n";
        } else {
            ++bad;
            for (const auto& e : errors) err << e << '\n';
        }
    }
    // With five scenes and two bad ones this prints "3 of 5 level(s) valid" and the function
    // returns 1.
    out << (scenes.size() - static_cast<std::size_t>(bad)) << " of " << scenes.size() << " level(s) valid\n";
    return bad ? 1 : 0;
}

}  // namespace wispfall_tools
