#include "playtest.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>

#include "Wispfall/Capture.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Player.hpp"
#include "engine/camera.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "framing.hpp"
#include "level_model.hpp"
#include "session.hpp"

namespace wispfall_tools {

namespace {

constexpr long long kTapFrame = 5;
// What a player learns on the first level: the beam catches a ghost a good way off, before
// most ghosts can see that far; a sentinel sees farther than this.
constexpr float kBeamReach = 6.0f;
// Where the player walks to catch a ghost: near enough that the beam surely reaches it.
constexpr float kCatchDistance = 4.0f;

// The player's thumb: the tap that starts the level, then a stick held in one direction or let go.
class Hand final : public engine::InputSource {
  public:
    explicit Hand(glm::vec2 tapAt) : tapAt_(tapAt) {}
    std::optional<glm::vec2> stick;
    void Poll(engine::InputFrame& f, long long frameIndex, double) override {
        if (frameIndex == kTapFrame) {
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = tapAt_;
        } else if (frameIndex == kTapFrame + 1) {
            f.pointerUp = true;
            f.pointerHeld = false;
        }
        f.touchCount = f.pointerHeld ? 1 : 0;
        f.joystick = stick;
    }

  private:
    glm::vec2 tapAt_;
};

// What the player has seen so far; it outlives an attempt, as a player remembers the level.
struct Memory {
    struct GhostSeen {
        glm::vec2 pos{0.0f};
        glm::vec2 facing{0.0f, 1.0f};
        float halfAngle = 180.0f, range = 0.0f;
        bool wanders = false;
    };
    std::map<std::string, GhostSeen> ghosts;
    std::map<std::string, glm::vec2> keys;
    std::map<std::string, bool> doors;  // seen locked doors, by path
    bool finishSeen = false;
    std::set<std::string> ever;  // everything seen at least once, across attempts
};

struct Attempt {
    bool won = false, lost = false;
    glm::vec2 at{0.0f};
    double seconds = 0.0;  // from the level's start to its end (or to the restart)
};

glm::vec2 Flat(const glm::vec3& v) {
    return {v.x, v.z};
}

class Player {
  public:
    Player(const PlaytestOptions& o, std::uint32_t seed) : o_(o), rng_(seed) {}

    Attempt Play(int attempt) {
        engine::Input::SetScreenSize(o_.width, o_.height);
        engine::Trace::SetCapture(true);
        auto hand = std::make_unique<Hand>(
            glm::vec2(static_cast<float>(o_.width) * 0.5f, static_cast<float>(o_.height) * 0.5f));
        hand_ = hand.get();
        GameSession session(std::move(hand));
        // Each attempt meets the level's own randomness afresh (wandering turns, bursts).
        engine::Random::InitState(static_cast<std::uint32_t>(rng_()) ^ static_cast<std::uint32_t>(attempt));
        session.Load(o_.scene);
        Attempt a;
        double startedAt = -1.0;
        // The level is looked over before the first move: longer the first time it is seen.
        pause_ = attempt == 1 ? o_.firstLook : o_.retryLook;
        last_.reset();
        stuckFor_ = 0.0;
        sidestepLeft_ = 0;
        const long long interval = std::max<long long>(1, std::lround(o_.reaction * 60.0));
        std::optional<glm::vec2> pending;
        const long long maxFrames = static_cast<long long>((o_.attemptSeconds + 5.0) * 60.0);
        for (long long f = 0; f < maxFrames; ++f) {
            engine::Trace::ClearLines();
            session.Step();
            const double now = engine::Time::GameTime();
            if (!engine::Trace::Find("signal", "LevelCompleteSignal").empty()) {
                a.won = true;
                a.at = me_;
                a.seconds = now - startedAt;
                return a;
            }
            if (!engine::Trace::Find("signal", "LevelFailSignal").empty()) {
                a.lost = true;
                a.at = me_;
                a.seconds = now - startedAt;
                return a;
            }
            if (startedAt < 0.0) {
                if (engine::Trace::Find("signal", "LevelStartSignal").empty()) continue;
                startedAt = now;
                if (!grid_) {
                    model_ = ReadLevel(SceneFile(o_.scene).string());
                    grid_ = Grid::Build(model_);
                }
            }
            if (now - startedAt > o_.attemptSeconds) break;
            if (f % interval != 0) continue;
            // The hand carries out what was decided one reaction ago; the eyes take in the
            // screen now for the next move.
            hand_->stick = pending;
            Observe();
            pending = Decide();
        }
        a.seconds = engine::Time::GameTime() - std::max(0.0, startedAt);
        a.at = me_;
        return a;
    }

  private:
    bool OnScreen(const engine::Camera& cam, const engine::ui::Rect& band, glm::vec3 p) const {
        const glm::vec3 s = cam.WorldToScreenPoint(p);
        return s.z > 0.0f && s.x >= 0.0f && s.x <= static_cast<float>(o_.width) && s.y >= 0.0f &&
               s.y < band.YMin();
    }

    void Observe() {
        const engine::Camera* cam = engine::Camera::Main();
        const auto band = HudBand();
        if (!cam || !band) return;
        std::vector<Wispfall::Ghost*> ghosts;
        engine::SceneManager::FindObjectsOfType(ghosts);
        for (auto* g : ghosts) {
            const std::string path = g->transform().Path();
            if (g->Captured()) {
                mem_.ghosts.erase(path);  // the counter on the HUD tells
                continue;
            }
            if (!OnScreen(*cam, *band, g->transform().Position() + glm::vec3(0, 1.0f, 0))) continue;
            Memory::GhostSeen s;
            s.pos = Flat(g->transform().Position());
            const glm::vec2 f = Flat(g->transform().Forward());
            s.facing = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec2(0, 1);
            if (auto* v = g->gameObject().GetComponent<engine::EnemyVision>()) {
                s.halfAngle = v->viewAngle * 0.5f;
                s.range = v->viewRange;
            }
            auto* turn = g->gameObject().GetComponent<Wispfall::RandomRotation>();
            s.wanders = turn && turn->Enabled() && turn->rotateSpeed > 0.0f;
            if (!mem_.ever.count(path)) pause_ = std::max(pause_, o_.newSight);
            mem_.ever.insert(path);
            mem_.ghosts[path] = s;
        }
        std::vector<Wispfall::Key*> keys;
        engine::SceneManager::FindObjectsOfType(keys);
        for (auto* k : keys) {
            if (!k->gameObject().CompareTag("Collectible")) continue;
            const std::string path = k->transform().Path();
            if (k->Taken())
                mem_.keys.erase(path);
            else if (OnScreen(*cam, *band, k->transform().Position() + glm::vec3(0, 1.2f, 0))) {
                if (!mem_.ever.count(path)) pause_ = std::max(pause_, o_.newSight);
                mem_.ever.insert(path);
                mem_.keys[path] = Flat(k->transform().Position());
            }
        }
        std::vector<Wispfall::LockedDoor*> doors;
        engine::SceneManager::FindObjectsOfType(doors);
        locked_.assign(model_.doors.size(), false);
        for (auto* d : doors) {
            const std::string path = d->transform().Path();
            for (std::size_t i = 0; i < model_.doors.size(); ++i)
                if (model_.doors[i].path == path) locked_[i] = d->Locked();
            const engine::Transform* lock = d->lockMesh.Get();
            if (d->Locked() && OnScreen(*cam, *band, lock ? lock->Position() : d->transform().Position())) {
                if (!mem_.ever.count(path)) pause_ = std::max(pause_, o_.newSight);
                mem_.ever.insert(path);
                mem_.doors[path] = true;
            }
            if (!d->Locked()) mem_.doors.erase(path);
        }
        auto* gate = engine::SceneManager::FindObjectOfType<Wispfall::FinalControl>();
        gateOpen_ = gate && gate->Open();
        if (engine::GameObject* fin = engine::SceneManager::FindWithTag("Finish"))
            if (OnScreen(*cam, *band, fin->transform().Position() + glm::vec3(0, 1.0f, 0)))
                mem_.finishSeen = true;
        auto* holder = engine::SceneManager::FindObjectOfType<Wispfall::KeysHolder>();
        int taken = 0;
        for (auto* k : keys) taken += k->gameObject().CompareTag("Collectible") && k->Taken() ? 1 : 0;
        int opened = 0;
        for (std::size_t i = 0; i < locked_.size(); ++i) opened += locked_[i] ? 0 : 1;
        holding_ = (holder && holder->HasKey()) || taken > opened;
        auto* player = engine::SceneManager::FindObjectOfType<Wispfall::Player>();
        me_ = player ? Flat(player->transform().Position()) : me_;
        allCaught_ = true;
        for (auto* g : ghosts) allCaught_ = allCaught_ && g->Captured();
    }

    // Cells a seen ghost's cone covers, with the margin a careful player keeps (wider for a
    // wanderer, whose cone turns).
    void MarkCone(const Memory::GhostSeen& g, std::vector<std::uint8_t>& b,
                  const std::vector<std::uint8_t>& solid) const {
        const Grid& grid = *grid_;
        const float range = g.range + (g.wanders ? 1.2f : 0.8f);
        const float half = g.wanders ? std::min(180.0f, g.halfAngle + 35.0f) : g.halfAngle;
        const int x0 = std::max(0, static_cast<int>((g.pos.x - range - grid.origin.x) / grid.cell));
        const int x1 =
            std::min(grid.w - 1, static_cast<int>((g.pos.x + range - grid.origin.x) / grid.cell) + 1);
        const int y0 = std::max(0, static_cast<int>((g.pos.y - range - grid.origin.y) / grid.cell));
        const int y1 =
            std::min(grid.h - 1, static_cast<int>((g.pos.y + range - grid.origin.y) / grid.cell) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int i = y * grid.w + x;
                const glm::vec2 c = grid.Centre(i);
                const glm::vec2 to = c - g.pos;
                const float d = glm::length(to);
                if (d > range) continue;
                const float ang =
                    d > 1e-3f ? glm::degrees(std::acos(std::clamp(glm::dot(g.facing, to / d), -1.0f, 1.0f)))
                              : 0.0f;
                // Outside the cone a careful player keeps about a body's width from its edge.
                const float side = d * std::sin(glm::radians(std::min(90.0f, ang - half)));
                if (ang > half && side > 0.7f && d > 1.2f) continue;
                if (!grid.Clear(g.pos, c, solid)) continue;
                b[static_cast<std::size_t>(i)] = 1;
            }
    }

    // Breadth-first distances from the player over the unblocked cells, with each cell's parent.
    void Search(const std::vector<std::uint8_t>& b, std::vector<float>& dist,
                std::vector<int>& parent) const {
        const Grid& grid = *grid_;
        dist.assign(b.size(), -1.0f);
        parent.assign(b.size(), -1);
        int s = grid.Index(me_);
        if (s < 0) return;
        std::deque<int> q;
        dist[static_cast<std::size_t>(s)] = 0.0f;
        q.push_back(s);
        while (!q.empty()) {
            const int i = q.front();
            q.pop_front();
            const int x = i % grid.w, y = i / grid.w;
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < grid.w ? i + 1 : -1, y > 0 ? i - grid.w : -1,
                                 y + 1 < grid.h ? i + grid.w : -1};
            for (int j : next) {
                // The start cell may touch a wall or a cone: the player walks out of it.
                if (j < 0 || dist[static_cast<std::size_t>(j)] >= 0.0f) continue;
                if (b[static_cast<std::size_t>(j)] && dist[static_cast<std::size_t>(i)] > 0.6f) continue;
                if (b[static_cast<std::size_t>(j)] && grid.solid[static_cast<std::size_t>(j)]) continue;
                dist[static_cast<std::size_t>(j)] = dist[static_cast<std::size_t>(i)] + grid.cell;
                parent[static_cast<std::size_t>(j)] = i;
                q.push_back(j);
            }
        }
    }

    struct Goal {
        glm::vec2 at{0.0f};
        float reach = 0.5f;
        bool ghost = false;
        std::string path;
    };

    // The cell of the goal the player can walk to soonest, or -1.
    int Nearest(const Goal& g, const std::vector<float>& dist, const std::vector<std::uint8_t>& solid) const {
        const Grid& grid = *grid_;
        int best = -1;
        float bestD = 0.0f;
        const int x0 = std::max(0, static_cast<int>((g.at.x - g.reach - grid.origin.x) / grid.cell));
        const int x1 =
            std::min(grid.w - 1, static_cast<int>((g.at.x + g.reach - grid.origin.x) / grid.cell) + 1);
        const int y0 = std::max(0, static_cast<int>((g.at.y - g.reach - grid.origin.y) / grid.cell));
        const int y1 =
            std::min(grid.h - 1, static_cast<int>((g.at.y + g.reach - grid.origin.y) / grid.cell) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int i = y * grid.w + x;
                const float d = dist[static_cast<std::size_t>(i)];
                if (d < 0.0f || glm::length(grid.Centre(i) - g.at) > g.reach) continue;
                if (g.ghost && !grid.Clear(grid.Centre(i), g.at, solid))
                    continue;  // the beam needs a clear line
                if (best < 0 || d < bestD) {
                    best = i;
                    bestD = d;
                }
            }
        return best;
    }

    std::vector<Goal> Goals() const {
        std::vector<Goal> goals;
        if (allCaught_) {
            if (mem_.finishSeen && model_.finish)
                goals.push_back({model_.finish->Centre(), 0.4f, false, "finish"});
            return goals;
        }
        for (const auto& [path, g] : mem_.ghosts) goals.push_back({g.pos, kCatchDistance, true, path});
        bool anyLocked = false;
        for (std::size_t i = 0; i < locked_.size(); ++i) anyLocked = anyLocked || locked_[i];
        if (holding_) {
            for (std::size_t i = 0; i < model_.doors.size(); ++i)
                if (locked_[i] && mem_.doors.count(model_.doors[i].path))
                    goals.push_back({model_.doors[i].zone.Centre(), 1.4f, false, model_.doors[i].path});
        } else if (anyLocked) {
            for (const auto& [path, k] : mem_.keys) goals.push_back({k, 0.6f, false, path});
        }
        return goals;
    }

    // A stick direction towards a cell: along the path found, about a metre and a half ahead.
    glm::vec2 Towards(int cell, const std::vector<int>& parent, const std::vector<float>& dist) const {
        int c = cell;
        while (parent[static_cast<std::size_t>(c)] >= 0 && dist[static_cast<std::size_t>(c)] > 1.5f)
            c = parent[static_cast<std::size_t>(c)];
        return grid_->Centre(c) - me_;
    }

    std::optional<glm::vec2> Stick(glm::vec2 dir) {
        if (glm::length(dir) < 0.15f) return std::nullopt;
        // Eight directions: a thumb pushes roughly up, up-right, right...
        double a = std::atan2(dir.x, dir.y);
        a = std::round(a / (3.14159265358979 / 4.0)) * (3.14159265358979 / 4.0);
        if (std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < o_.misstep)
            a += (rng_() % 2 ? 1.0 : -1.0) * (3.14159265358979 / 4.0);
        return glm::vec2(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)));
    }

    std::optional<glm::vec2> Decide() {
        if (!grid_) return std::nullopt;
        const double dt0 = o_.reaction;
        // A stop to take in the level, or something new on the screen.
        if (pause_ > 0.0) {
            pause_ -= dt0;
            last_.reset();
            return std::nullopt;
        }
        // Pushing against something the player did not see on the way (a door leaf swung
        // open, a corner): after a moment, a step to one side.
        if (last_ && glm::length(me_ - lastAt_) < 0.05f)
            stuckFor_ += dt0;
        else
            stuckFor_ = 0.0;
        lastAt_ = me_;
        if (sidestepLeft_ > 0) {
            --sidestepLeft_;
            return last_ = Stick(sidestep_);
        }
        if (stuckFor_ >= 0.75 && last_) {
            stuckFor_ = 0.0;
            sidestepLeft_ = 3;
            sidestep_ = (rng_() % 2 ? 1.0f : -1.0f) * glm::vec2(last_->y, -last_->x);
            return last_ = Stick(sidestep_);
        }
        return last_ = Choose();
    }

    std::optional<glm::vec2> Choose() {
        const Grid& grid = *grid_;
        const auto base = grid.Blocking(locked_, !gateOpen_);
        const auto solid = grid.SolidNow(locked_, !gateOpen_);
        const double dt = o_.reaction;
        overlookLeft_ = std::max(0.0, overlookLeft_ - dt);
        if (overlookLeft_ <= 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < o_.overlook)
            overlookLeft_ = 1.0;

        // The goal: the nearest thing still to do among those seen, by the way there.
        std::vector<float> dist;
        std::vector<int> parent;
        Search(base, dist, parent);
        const auto goals = Goals();
        const Goal* goal = nullptr;
        int goalCell = -1;
        for (const auto& g : goals) {
            const int c = Nearest(g, dist, solid);
            if (c >= 0 && (goalCell < 0 ||
                           dist[static_cast<std::size_t>(c)] < dist[static_cast<std::size_t>(goalCell)])) {
                goal = &g;
                goalCell = c;
            }
        }
        // Close enough and in clear sight: face the ghost and let the beam do the rest, unless
        // it sees farther than the beam reaches and the player stands in its sight (walking
        // straight at it from the side keeps the player out of its cone).
        const auto inSight = [&](const Goal& g) {
            const auto it = mem_.ghosts.find(g.path);
            if (it == mem_.ghosts.end() || it->second.range < kBeamReach) return false;
            const glm::vec2 to = me_ - it->second.pos;
            const float d = glm::length(to);
            return d < 1e-3f ||
                   glm::degrees(std::acos(std::clamp(glm::dot(it->second.facing, to / d), -1.0f, 1.0f))) <=
                       it->second.halfAngle + 8.0f;
        };
        if (goal && goal->ghost && glm::length(goal->at - me_) <= kCatchDistance + 0.3f &&
            grid.Clear(me_, goal->at, solid) && !inSight(*goal)) {
            waited_ = 0.0;
            return Stick(goal->at - me_);  // face it: the beam does the rest
        }

        // The cones seen, but the one of the ghost being approached when the beam outreaches it.
        auto careful = base;
        std::string nearest;
        float nearestD = 1e9f;
        for (const auto& [path, g] : mem_.ghosts) {
            const float d = glm::length(g.pos - me_);
            if (d < nearestD && !(goal && goal->path == path)) {
                nearestD = d;
                nearest = path;
            }
        }
        for (const auto& [path, g] : mem_.ghosts) {
            if (goal && goal->ghost && goal->path == path && g.range < kBeamReach) continue;
            if (overlookLeft_ > 0.0 && path == nearest) continue;  // a mistake: that cone went unnoticed
            MarkCone(g, careful, solid);
        }
        std::vector<float> cdist;
        std::vector<int> cparent;
        Search(careful, cdist, cparent);

        int target = -1;
        if (goal) {
            target = Nearest(*goal, cdist, solid);
        } else {
            // Nothing known to do: walk on up the level to see more of it, keeping to the middle.
            float best = -1e9f;
            for (std::size_t i = 0; i < cdist.size(); ++i) {
                if (cdist[i] < 0.0f) continue;
                const glm::vec2 c = grid.Centre(static_cast<int>(i));
                if (c.y > me_.y + 7.0f) continue;
                const float score = c.y - 0.3f * std::abs(c.x) - 0.05f * cdist[i];
                if (score > best) {
                    best = score;
                    target = static_cast<int>(i);
                }
            }
            if (target >= 0 && grid.Centre(target).y < me_.y + 0.5f) target = -1;
        }
        if (target >= 0) {
            waited_ = 0.0;
            // At the spot: push on towards the thing itself (the beam must touch a door's lock).
            if (goal && cdist[static_cast<std::size_t>(target)] < 0.3f) return Stick(goal->at - me_);
            return Stick(Towards(target, cparent, cdist));
        }
        // The way is under a cone: wait for it to pass, until patience runs out.
        waited_ += dt;
        if (waited_ < o_.patience) return std::nullopt;
        if (goalCell >= 0) return Stick(Towards(goalCell, parent, dist));
        return Stick(glm::vec2(0.0f, 1.0f));
    }

    const PlaytestOptions& o_;
    std::mt19937 rng_;
    Hand* hand_ = nullptr;
    Memory mem_;
    LevelModel model_;
    std::optional<Grid> grid_;
    std::vector<bool> locked_;
    bool gateOpen_ = false, holding_ = false, allCaught_ = false;
    glm::vec2 me_{0.0f};
    double waited_ = 0.0, overlookLeft_ = 0.0, pause_ = 0.0, stuckFor_ = 0.0;
    std::optional<glm::vec2> last_;
    glm::vec2 lastAt_{0.0f}, sidestep_{0.0f};
    int sidestepLeft_ = 0;
};

}  // namespace

PlaytestResult Playtest(const PlaytestOptions& o) {
    PlaytestResult res;
    for (std::uint32_t seed : o.seeds) {
        PlaytestRun run;
        run.seed = seed;
        Player player(o, seed);
        while (run.seconds < o.giveUpSeconds) {
            const Attempt a = player.Play(++run.attempts);
            run.seconds += a.seconds;
            char line[120];
            std::snprintf(line, sizeof line, "attempt %d: %s after %.1f s at (%.1f, %.1f)", run.attempts,
                          a.won    ? "won"
                          : a.lost ? "lost"
                                   : "restarted",
                          a.seconds, static_cast<double>(a.at.x), static_cast<double>(a.at.y));
            run.log.emplace_back(line);
            if (a.won) {
                run.won = true;
                break;
            }
            run.seconds += o.retrySeconds;
        }
        res.runs.push_back(run);
    }
    for (const auto& r : res.runs) {
        res.meanSeconds += r.seconds;
        res.meanAttempts += r.attempts;
        res.wins += r.won ? 1 : 0;
    }
    if (!res.runs.empty()) {
        res.meanSeconds /= static_cast<double>(res.runs.size());
        res.meanAttempts /= static_cast<double>(res.runs.size());
    }
    return res;
}

int PlaytestCommand(const std::vector<std::string>& scenes, const PlaytestOptions& base, bool verbose,
                    std::ostream& out, std::ostream& err) {
    int code = 0;
    for (const std::string& scene : scenes) {
        PlaytestOptions o = base;
        o.scene = scene;
        PlaytestResult r;
        try {
            r = Playtest(o);
        } catch (const std::exception& e) {
            err << SceneFile(scene).string() << ": " << e.what() << "\n";
            code = 1;
            continue;
        }
        for (const auto& run : r.runs) {
            char line[160];
            std::snprintf(line, sizeof line, "playtest: %s: seed %u: %s after %.1f s, %d attempt(s)",
                          scene.c_str(), run.seed, run.won ? "won" : "gave up", run.seconds, run.attempts);
            out << line << "\n";
            if (verbose)
                for (const auto& l : run.log) out << "  " << l << "\n";
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "playtest: %s: first win after %.1f s on average (%d of %zu seeds won, %.1f attempts)",
                      scene.c_str(), r.meanSeconds, r.wins, r.runs.size(), r.meanAttempts);
        out << line << "\n";
        if (r.wins != static_cast<int>(r.runs.size())) code = 1;
    }
    return code;
}

}  // namespace wispfall_tools
