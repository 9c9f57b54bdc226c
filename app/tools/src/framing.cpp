/*
 * Plays a level with a scripted input and checks that the things the player is heading for stay
 * visible below the HUD. Framing runs CheckFraming for each pair of scene and screen size and
 * turns the results into report lines and an exit code. CheckFraming steps the game frame by
 * frame, follows the level's signals through the captured trace, and on sampled frames compares
 * the points from RouteAhead with the area from HudBand. Screen y grows upwards here, so a point
 * is clear of the HUD when its y is below the band's lower edge.
 */
#include "framing.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Wispfall/Capture.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Player.hpp"
#include "engine/camera.hpp"
#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "session.hpp"

namespace wispfall_tools {

namespace {

// The HUD pieces of the play screen that sit at the top: the HUD's children anchored to the
// top edge, and the coin counter, which stays shown in play.
constexpr const char* kBandRoots[] = {"Canvas/HUD", "Canvas/Currency"};

// Lowers the running edge to the bottom of this piece: bottoms at 1700 and then 1650 leave 1650. A
// piece without height covers nothing and is skipped, so it cannot stretch the band.
void Grow(std::optional<float>& low, const engine::ui::RectTransform& r) {
    const engine::ui::Rect s = r.ScreenRect();
    if (s.height <= 0.0f) return;
    low = low ? std::min(*low, s.YMin()) : s.YMin();
}

}  // namespace

// Gives nothing when the UI scene is not loaded or no top-anchored piece has a height; the caller
// then skips the frame instead of assuming an empty band.
std::optional<engine::ui::Rect> HudBand() {
    engine::Scene* ui = engine::SceneManager::GetSceneByName("UI");
    if (!ui) return std::nullopt;
    std::optional<float> low;
    for (const char* path : kBandRoots) {
        engine::GameObject* root = ui->Find(path);
        if (!root) continue;
        auto* rect = root->GetComponent<engine::ui::RectTransform>();
        if (!rect) continue;
        if (rect->AnchorMin().y >= 0.99f) {
            Grow(low, *rect);  // a top-anchored piece of its own (the coin counter)
            continue;
        }
        // A root that is not anchored to the top is only a container, so its direct children are
        // measured instead; deeper descendants are not looked at.
        for (engine::Transform* child : root->transform().Children()) {
            auto* r = child->gameObject().GetComponent<engine::ui::RectTransform>();
            if (r && r->AnchorMin().y >= 0.99f) Grow(low, *r);
        }
    }
    if (!low) return std::nullopt;
    const auto w = static_cast<float>(engine::Input::ScreenWidth());
    const auto h = static_cast<float>(engine::Input::ScreenHeight());
    // The band covers the full width from the lowest edge found up to the top of the screen. On a
    // 1080x1920 screen with that edge at 1700 it starts at y 1700 and is 220 high.
    return engine::ui::Rect{0.0f, *low, w, h - *low};
}

// Lists only what still matters to the player: captured ghosts, taken keys, unlocked doors and an
// open gate are left out. The result is empty when there is no player, and it is grouped by kind,
// not sorted by distance.
std::vector<Interest> RouteAhead(float lookahead) {
    std::vector<Interest> out;
    auto* player = engine::SceneManager::FindObjectOfType<Wispfall::Player>();
    if (!player) return out;
    const float z0 = player->transform().Position().z;
    auto add = [&](const engine::Transform& t, const char* kind, glm::vec3 top) {
        // The distance is measured along z to the marked point, which for a door is its lock. With
        // the player at z 10 and a lookahead of 20, points from z 10.5 to 30 are kept.
        const float dz = top.z - z0;
        if (dz >= 0.5f && dz <= lookahead) out.push_back({t.Path(), kind, top});
    };
    // The heights are the tops of the pieces as drawn: a ghost's body and a key's glow reach
    // about 2 m, the lock hangs on its door, the gate's frame is 3.2 m high, the finish's
    // posts 2.6 m.
    std::vector<Wispfall::Ghost*> ghosts;
    engine::SceneManager::FindObjectsOfType(ghosts);
    for (auto* g : ghosts)
        if (!g->Captured()) add(g->transform(), "ghost", g->transform().Position() + glm::vec3(0, 2.0f, 0));
    std::vector<Wispfall::Key*> keys;
    engine::SceneManager::FindObjectsOfType(keys);
    for (auto* k : keys)
        if (!k->Taken() && k->gameObject().CompareTag("Collectible"))
            add(k->transform(), "key", k->transform().Position() + glm::vec3(0, 2.0f, 0));
    std::vector<Wispfall::LockedDoor*> doors;
    engine::SceneManager::FindObjectsOfType(doors);
    for (auto* d : doors)
        if (d->Locked()) {
            // Without a lock mesh, a point 1.25 m above the door's origin is used instead.
            const engine::Transform* lock = d->lockMesh.Get();
            add(d->transform(), "door",
                lock ? lock->Position() : d->transform().Position() + glm::vec3(0, 1.25f, 0));
        }
    if (auto* gate = engine::SceneManager::FindObjectOfType<Wispfall::FinalControl>(); gate && !gate->Open())
        add(gate->transform(), "gate", gate->transform().Position() + glm::vec3(0, 3.2f, 0));
    if (engine::GameObject* fin = engine::SceneManager::FindWithTag("Finish"))
        add(fin->transform(), "finish", fin->transform().Position() + glm::vec3(0, 2.6f, 0));
    return out;
}

// Ends at the win signal, the fail signal or maxFrames, whichever comes first. Needs a non-zero
// `every`, which is used as a divisor.
FramingResult CheckFraming(const FramingOptions& o) {
    FramingResult res;
    engine::Input::SetScreenSize(o.width, o.height);
    // The signals below are looked up among the captured trace lines, so capture has to be on
    // before the session steps.
    engine::Trace::SetCapture(true);
    GameSession session(engine::ScriptedInput::Parse(o.script, "input script"));
    session.Load(o.scene);
    double startedAt = -1.0;
    for (long long f = 0; f < o.maxFrames; ++f) {
        // Cleared before each step, so a signal found afterwards belongs to this frame and not to
        // an earlier one.
        engine::Trace::ClearLines();
        session.Step();
        if (!engine::Trace::Find("signal", "LevelCompleteSignal").empty()) {
            res.won = true;
            break;
        }
        if (!engine::Trace::Find("signal", "LevelFailSignal").empty()) {
            res.lost = true;
            break;
        }
        if (startedAt < 0.0 && !engine::Trace::Find("signal", "LevelStartSignal").empty()) {
            startedAt = engine::Time::GameTime();
            res.started = true;
        }
        // Nothing is sampled until the level has run for settleSeconds of game time: a start at
        // 2.0 with 1.5 to settle gives the first possible sample at 3.5.
        if (startedAt < 0.0 || engine::Time::GameTime() - startedAt < o.settleSeconds) continue;
        if (f % o.every != 0) continue;
        const engine::Camera* camera = engine::Camera::Main();
        const auto band = HudBand();
        if (!camera || !band) continue;
        res.band = *band;
        ++res.samples;
        const auto frame = static_cast<long long>(engine::Time::FrameCount());
        for (const Interest& i : RouteAhead(o.lookahead)) {
            const glm::vec3 s = camera->WorldToScreenPoint(i.top);
            const glm::vec2 px{s.x, s.y};
            // Positive below the band, negative once inside it: with the edge at 1700, a point at
            // 1650 gives 50 and one at 1720 gives -20. The smallest value of the run is kept.
            const float margin = band->YMin() - px.y;
            if (margin < res.worstMargin) {
                res.worstMargin = margin;
                res.worstObject = i.path;
                res.worstFrame = frame;
            }
            std::string what;
            // Depth is tested first because the projected x and y mean nothing for a point behind
            // the camera. The upper screen edge needs no test of its own, since the band reaches
            // it; a point exactly on the band's edge counts as hidden.
            if (s.z <= 0.0f)
                what = "behind the camera";
            else if (px.x < 0.0f || px.x > static_cast<float>(o.width) || px.y < 0.0f)
                what = "off the screen";
            else if (px.y >= band->YMin())
                what = "under the HUD band";
            if (!what.empty()) res.issues.push_back({frame, i.path, i.kind, px, what});
        }
    }
    return res;
}

// Returns 0 only when every run won with no hidden sighting. An unreadable script or a run that
// throws sets the code to 1 and the remaining work goes on, but a malformed size ends the whole
// check at once.
int Framing(const std::vector<std::string>& scenes, const std::vector<std::string>& sizes, float lookahead,
            std::ostream& out, std::ostream& err) {
    int code = 0;
    for (const std::string& scene : scenes) {
        // A level's winning script is input/levelN-win.json, also for a copy of its scene elsewhere.
        const std::filesystem::path script = engine::Paths::AssetsPath() / "input" /
                                             ("level" + SceneFile(scene).stem().string() + "-win.json");
        std::ifstream in(script);
        if (!in) {
            err << script.string() << ": cannot read the level's winning script\n";
            code = 1;
            continue;
        }
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& size : sizes) {
            FramingOptions opt;
            opt.scene = scene;
            opt.script = text.str();
            opt.lookahead = lookahead;
            // "1080x1920" gives 1080 and 1920; "1080" alone or "0x1920" is refused.
            if (std::sscanf(size.c_str(), "%dx%d", &opt.width, &opt.height) != 2 || opt.width <= 0 ||
                opt.height <= 0) {
                err << "framing: screen size '" << size << "' is not WIDTHxHEIGHT\n";
                return 1;
            }
            FramingResult r;
            try {
                r = CheckFraming(opt);
            } catch (const std::exception& e) {
                err << SceneFile(scene).string() << ": " << e.what() << "\n";
                code = 1;
                continue;
            }
            out << SceneFile(scene).string() << " " << size << ": " << r.samples
                << " frames sampled, band from y " << r.band.YMin() << ", closest " << r.worstMargin
                << " px below it ('" << r.worstObject << "', frame " << r.worstFrame << ")"
                << (r.won ? "" : ", the script did not win") << "\n";
            // A script that did not win left the rest of the level unchecked, so the run fails
            // even without a sighting.
            if (!r.won) code = 1;
            std::size_t shown = 0;
            for (const auto& i : r.issues) {
                // Prints at most eight sightings for each run; the summary after the loop still
                // gives the full count, so 20 sightings make eight lines and a total of 20.
                if (++shown > 8) break;
                err << SceneFile(scene).string() << " " << size << ": frame " << i.frame << ": " << i.kind
                    << " '" << i.object << "' " << i.what << " at (" << i.px.x << ", " << i.px.y << ")\n";
            }
            if (!r.issues.empty()) {
                err << SceneFile(scene).string() << " " << size << ": " << r.issues.size()
                    << " sighting(s) of the route ahead hidden\n";
                code = 1;
            }
        }
    }
    return code;
}

}  // namespace wispfall_tools
