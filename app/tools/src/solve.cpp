#include "solve.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <queue>
#include <set>
#include <unordered_map>

#include "Wispfall/Capture.hpp"
#include "Wispfall/Ghost.hpp"
#include "Wispfall/Keys.hpp"
#include "Wispfall/Player.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "level_model.hpp"
#include "session.hpp"

namespace wispfall_tools {

namespace {

// ---- input ------------------------------------------------------------------------------

constexpr long long kTapFrame = 5;
constexpr int kDirections = 12;
constexpr int kChoices = kDirections + 1;  // the last choice lets go of the stick

glm::vec2 Choice(int c) {
    if (c >= kDirections) return {0.0f, 0.0f};
    const double a = 2.0 * 3.14159265358979 * c / kDirections;
    // Rounded as the script writes them, so the replay feeds the very same values.
    auto r = [](double v) { return static_cast<float>(std::round(v * 10000.0) / 10000.0); };
    return {r(std::sin(a)), r(std::cos(a))};
}

// The bot's hand on the stick: the level-start tap, then whatever the search chose.
class BotInput final : public engine::InputSource {
  public:
    int choice = kChoices - 1;
    long long lastFrame = 0;
    void Poll(engine::InputFrame& f, long long frameIndex, double) override {
        lastFrame = frameIndex;
        if (frameIndex == kTapFrame) {
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = {540.0f, 960.0f};
        } else if (frameIndex == kTapFrame + 1) {
            f.pointerUp = true;
            f.pointerHeld = false;
        }
        f.touchCount = f.pointerHeld ? 1 : 0;
        if (choice >= kDirections)
            f.joystick.reset();
        else
            f.joystick = Choice(choice);
    }
};

// ---- the live level as the score sees it ------------------------------------------------

enum Status : int { kAlive = 0, kWon = 1, kLost = 2 };

struct Live {
    LevelModel model;
    Grid grid;
    engine::Transform* player = nullptr;
    Wispfall::KeysHolder* holder = nullptr;
    Wispfall::FinalControl* gate = nullptr;
    struct G {
        Wispfall::Ghost* ghost;
        engine::EnemyVision* vision;
        Wispfall::GhostBehaviour* behaviour;
        bool wanders;
    };
    std::vector<G> ghosts;
    std::vector<Wispfall::LockedDoor*> doors;  // same order as model.doors
    std::vector<std::pair<Wispfall::Key*, glm::vec3>> keys;
    double penalty = 0.0;

    void Bind() {
        auto* p = engine::SceneManager::FindObjectOfType<Wispfall::Player>();
        player = p ? &p->transform() : nullptr;
        holder = engine::SceneManager::FindObjectOfType<Wispfall::KeysHolder>();
        gate = engine::SceneManager::FindObjectOfType<Wispfall::FinalControl>();
        std::vector<Wispfall::Ghost*> gs;
        engine::SceneManager::FindObjectsOfType(gs);
        for (auto* g : gs) {
            auto* turn = g->gameObject().GetComponent<Wispfall::RandomRotation>();
            ghosts.push_back({g, g->gameObject().GetComponent<engine::EnemyVision>(),
                              g->gameObject().GetComponent<Wispfall::GhostBehaviour>(),
                              turn && turn->Enabled() && turn->rotateSpeed > 0.0f});
        }
        std::vector<Wispfall::LockedDoor*> ds;
        engine::SceneManager::FindObjectsOfType(ds);
        for (auto* d : ds)
            if (d->Locked()) doors.push_back(d);
        std::vector<Wispfall::Key*> ks;
        engine::SceneManager::FindObjectsOfType(ks);
        for (auto* k : ks)
            if (k->gameObject().CompareTag("Collectible")) keys.emplace_back(k, k->transform().Position());
    }

    glm::vec2 PlayerPos() const {
        const glm::vec3 p = player->Position();
        return {p.x, p.z};
    }

    // One frame's verdict. Being noticed at all counts as lost: a script that wins only by
    // slipping out of an alert would break on the smallest change of timing. Coming within a
    // hair of a cone loses too, and coming close costs score, so the scripts found keep a
    // margin from every ghost's sight.
    int Check(const std::vector<std::uint8_t>& solidNow) {
        if (!engine::Trace::Find("signal", "LevelCompleteSignal").empty()) return kWon;
        if (!engine::Trace::Find("signal", "LevelFailSignal").empty()) return kLost;
        const glm::vec2 me = PlayerPos();
        for (const auto& g : ghosts) {
            if (g.ghost->Captured()) continue;
            if (g.behaviour && g.behaviour->LevelFailed()) return kLost;
            if (!g.vision) continue;
            if (g.vision->State() != engine::VisionState::Idle) return kLost;
            const glm::vec3 gp3 = g.ghost->transform().Position();
            const glm::vec2 gp{gp3.x, gp3.z};
            const glm::vec2 to = me - gp;
            const float d = glm::length(to);
            const glm::vec3 f3 = g.ghost->transform().Forward();
            const glm::vec2 f = glm::normalize(glm::vec2(f3.x, f3.z) + glm::vec2(1e-6f, 0.0f));
            const float ang =
                d > 1e-3f ? glm::degrees(std::acos(std::clamp(glm::dot(f, to / d), -1.0f, 1.0f))) : 0.0f;
            // Where a wandering ghost looks next depends on the shared random generator, which
            // every capture and burst draws from too: a script must not rely on its back.
            const float half = g.wanders ? 180.0f : g.vision->viewAngle * 0.5f;
            const float range = g.vision->viewRange;
            if (d > range + 1.5f) continue;
            if (ang > half + 25.0f && d > 1.6f) continue;
            if (!grid.Clear(gp, me, solidNow)) continue;
            if (d <= range + 0.35f && ang <= half + 6.0f) return kLost;
            penalty += 1.0;
        }
        return kAlive;
    }

    std::vector<bool> Locked() const {
        std::vector<bool> l;
        for (auto* d : doors) l.push_back(d->Locked());
        return l;
    }
    bool KeyTaken(std::size_t k) const {
        const glm::vec3 p = keys[k].first->transform().Position();
        return glm::length(p - keys[k].second) > 0.01f || keys[k].first->transform().LocalScale().x < 0.99f;
    }

    // Progress first (each ghost caught, door opened, the gate open), then how far the
    // nearest next objective is along the floor, then the time taken.
    double Score(double seconds, double& progressOut) {
        const std::vector<bool> locked = Locked();
        const bool gateOpen = gate && gate->Open();
        int caught = 0;
        for (const auto& g : ghosts) caught += g.ghost->Captured() ? 1 : 0;
        int opened = 0, lockedLeft = 0;
        for (bool l : locked) (l ? lockedLeft : opened) += 1;
        // A key counts as carried from its pick-up on: it flies to the source for a moment
        // before the row shows it, and the door is the next thing to walk to meanwhile.
        int taken = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) taken += KeyTaken(k) ? 1 : 0;
        const bool held = (holder && holder->HasKey()) || taken > opened;
        const bool allCaught = caught == static_cast<int>(ghosts.size());
        double progress = caught + opened + (held ? 0.5 : 0.0) + (gateOpen ? 1.0 : 0.0);

        const auto dist = grid.Distances(grid.Blocking(locked, !allCaught), PlayerPos());
        float best = -1.0f;
        auto consider = [&best](float d) {
            if (d >= 0.0f && (best < 0.0f || d < best)) best = d;
        };
        if (allCaught) {
            if (model.finish) consider(grid.DistanceTo(dist, *model.finish, 0.2f));
        } else {
            for (const auto& g : ghosts) {
                if (g.ghost->Captured()) continue;
                const glm::vec3 p = g.ghost->transform().Position();
                consider(grid.DistanceTo(dist, glm::vec2(p.x, p.z), 1.5f));
            }
            if (lockedLeft > 0) {
                if (held) {
                    for (std::size_t d = 0; d < doors.size(); ++d)
                        if (locked[d]) consider(grid.DistanceTo(dist, model.doors[d].zone, 0.5f));
                } else {
                    for (std::size_t k = 0; k < keys.size(); ++k)
                        if (!KeyTaken(k)) {
                            const glm::vec3 p = keys[k].second;
                            consider(grid.DistanceTo(dist, glm::vec2(p.x, p.z), 1.0f));
                        }
                }
            }
        }
        if (best < 0.0f) best = 60.0f;
        progressOut = progress;
        return 1000.0 * progress - 10.0 * best - 2.0 * seconds - 0.3 * penalty;
    }
};

// ---- messages between the search and its snapshots ------------------------------------

struct Report {
    std::int32_t id;
    std::int32_t status;
    double score;
    double progress;
    std::int64_t frame;  // first frame of the next segment
    float x, z, yaw;
    std::int64_t frames;  // simulated in this rollout
};
struct Command {
    std::int32_t op;  // 1 expand, 2 die
    std::int32_t base;
};

sockaddr_un NodeAddress(pid_t owner, int id, socklen_t& len) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string name = "wispfall-solve." + std::to_string(owner) + "." + std::to_string(id);
    // Abstract socket names: nothing on disk to clean up after a crash.
    a.sun_path[0] = '\0';
    std::memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof(a.sun_path) - 2));
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

// A snapshot of the game: a forked process that holds the state at the end of one segment,
// waits for the search to branch from it (fork once per choice) or to drop it.
[[noreturn]] void NodeLoop(int id, pid_t owner, int reportFd, BotInput& input, Live& live,
                           GameSession& session, long long maxFrame, int segment, int status, double score,
                           double progress, long long frames, int doneFd) {
    int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    socklen_t len = 0;
    sockaddr_un addr = NodeAddress(owner, id, len);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), len) != 0) _exit(3);
    Report r{};
    r.id = id;
    r.status = status;
    r.score = score;
    r.progress = progress;
    r.frame = input.lastFrame + 1;
    const glm::vec3 p = live.player->Position();
    const glm::vec3 f = live.player->Forward();
    r.x = p.x;
    r.z = p.z;
    r.yaw = glm::degrees(std::atan2(f.x, f.z));
    r.frames = frames;
    if (send(reportFd, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) _exit(3);
    if (doneFd >= 0) {
        const char c = 1;
        if (write(doneFd, &c, 1) != 1) _exit(3);
        close(doneFd);
    }
    if (status != kAlive) _exit(0);
    for (;;) {
        pollfd pf{sock, POLLIN, 0};
        // A snapshot left behind by a search that died gives up on its own.
        if (poll(&pf, 1, 120000) <= 0) _exit(0);
        Command cmd{};
        if (recv(sock, &cmd, sizeof cmd, 0) != static_cast<ssize_t>(sizeof cmd)) _exit(3);
        if (cmd.op != 1) _exit(0);
        for (int c = 0; c < kChoices; ++c) {
            int pipeFd[2];
            if (pipe(pipeFd) != 0) _exit(3);
            const pid_t child = fork();
            if (child < 0) _exit(3);
            if (child == 0) {
                close(sock);
                close(pipeFd[0]);
                input.choice = c;
                const auto solidGateShut = [&] {
                    return live.grid.SolidNow(live.Locked(), !(live.gate && live.gate->Open()));
                };
                auto solid = solidGateShut();
                int st = kAlive;
                long long n = 0;
                for (; n < segment && st == kAlive; ++n) {
                    engine::Trace::ClearLines();
                    session.Step();
                    if (n == 0 || n == segment / 2) solid = solidGateShut();
                    st = live.Check(solid);
                }
                if (st == kAlive && input.lastFrame >= maxFrame) st = kLost;
                double prog = 0.0;
                const double sc = live.Score(engine::Time::GameTime(), prog);
                NodeLoop(cmd.base + c, owner, reportFd, input, live, session, maxFrame, segment, st,
                         st == kWon ? 1e9 - input.lastFrame : sc, prog, n, pipeFd[1]);
            }
            close(pipeFd[1]);
            char ok = 0;
            // One branch runs at a time: the search keeps to one processor.
            if (read(pipeFd[0], &ok, 1) != 1) { /* the branch died; the search sees no report */
            }
            close(pipeFd[0]);
        }
        _exit(0);
    }
}

void SendCommand(int sock, pid_t owner, int id, Command cmd) {
    socklen_t len = 0;
    sockaddr_un a = NodeAddress(owner, id, len);
    sendto(sock, &cmd, sizeof cmd, 0, reinterpret_cast<sockaddr*>(&a), len);
}

std::string ScriptJson(const std::vector<std::pair<long long, int>>& changes, long long endFrame,
                       int shift = 0) {
    nlohmann::json events = nlohmann::json::array();
    events.push_back(
        {{"frame", kTapFrame}, {"tap", {540, 960}}, {"comment", "the first press starts the level"}});
    int last = kChoices - 1;
    for (const auto& [frame, choice] : changes) {
        if (choice == last) continue;
        last = choice;
        nlohmann::json e{{"frame", frame + shift}};
        if (choice >= kDirections)
            e["joystick"] = nullptr;
        else {
            const glm::vec2 v = Choice(choice);
            // Four decimals, as Choice rounds them: the replay reads back the same floats.
            auto d = [](float f) { return std::round(static_cast<double>(f) * 10000.0) / 10000.0; };
            e["joystick"] = {d(v.x), d(v.y)};
        }
        events.push_back(e);
    }
    events.push_back({{"frame", endFrame + 30}, {"joystick", nullptr}});
    nlohmann::json doc{{"comment", "found by wispfall-tools solve"}, {"events", events}};
    return doc.dump(1) + "\n";
}

}  // namespace

bool PlayToWin(const std::string& scene, const std::string& scriptText, long long maxFrames,
               long long& frames) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A fresh process: the replay starts from nothing the search touched.
        close(fds[0]);
        long long result[2] = {0, 0};
        try {
            engine::Trace::SetCapture(true);
            GameSession session(engine::ScriptedInput::Parse(scriptText, "solver script"));
            session.Load(scene);
            for (long long f = 0; f < maxFrames; ++f) {
                engine::Trace::ClearLines();
                session.Step();
                const bool won = !engine::Trace::Find("signal", "LevelCompleteSignal").empty();
                const bool lost = !engine::Trace::Find("signal", "LevelFailSignal").empty();
                if (won || lost) {
                    result[0] = won ? 1 : 0;
                    result[1] = engine::Time::FrameCount();
                    break;
                }
            }
        } catch (...) {
        }
        if (write(fds[1], result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long long result[2] = {0, 0};
    const bool got = read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    frames = result[1];
    return got && result[0] == 1;
}

SolveResult Solve(const SolveOptions& o, std::ostream& log) {
    SolveResult res;
    const auto t0 = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    const pid_t owner = getpid();
    // Snapshots orphaned when their parent branch exits come back to us to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int rep[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, rep) != 0) {
        log << "solve: cannot open the report channel\n";
        return res;
    }
    const int cmdSock = socket(AF_UNIX, SOCK_DGRAM, 0);
    const long long maxFrame = static_cast<long long>(o.maxSeconds) * 60;

    // The snapshots never shut down cleanly (they end with _exit), so their data folder is
    // made and removed here.
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("wispfall-solve-" + std::to_string(owner));
    const pid_t root = fork();
    if (root == 0) {
        close(rep[0]);
        try {
            engine::Trace::SetCapture(true);
            auto input = std::make_unique<BotInput>();
            BotInput* in = input.get();
            GameSession session(std::move(input), data);
            session.Load(o.scene);
            for (int i = 0; i < 10; ++i) {
                engine::Trace::ClearLines();
                session.Step();
            }
            Live live;
            live.model = ReadLevel(SceneFile(o.scene).string());
            live.grid = Grid::Build(live.model);
            live.Bind();
            if (!live.player) _exit(4);
            double prog = 0.0;
            const double sc = live.Score(engine::Time::GameTime(), prog);
            NodeLoop(0, owner, rep[1], *in, live, session, maxFrame, o.segmentFrames, kAlive, sc, prog, 10,
                     -1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(4);
        }
    }
    close(rep[1]);

    struct Node {
        int parent = -1;
        int choice = -1;
        long long frame = 0;  // first frame of the segment that follows this state
        double score = 0.0;
        bool alive = false;
    };
    std::unordered_map<int, Node> nodes;
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry> open;
    std::set<Entry> liveSet;                             // open snapshots by score, to drop the worst
    std::map<std::tuple<int, int, int, int>, int> seen;  // place, progress, time: first come wins
    int nextId = 1;
    int won = -1;
    std::vector<int> wins;  // winning lines not yet tried for robustness
    long long rejected = 0;
    int bestId = -1;
    double bestScore = 0.0, bestProgress = 0.0;
    glm::vec2 bestAt{0.0f};
    const std::size_t maxLive = 160;

    auto reap = [] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    };
    auto kill = [&](int id) {
        auto it = nodes.find(id);
        if (it == nodes.end() || !it->second.alive) return;
        it->second.alive = false;
        liveSet.erase({it->second.score, id});
        SendCommand(cmdSock, owner, id, Command{2, 0});
    };
    auto receive = [&](int expected) {
        for (int got = 0; got < expected;) {
            pollfd pf{rep[0], POLLIN, 0};
            if (poll(&pf, 1, 20000) <= 0) break;  // a branch died without a word
            Report r{};
            if (recv(rep[0], &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) break;
            ++got;
            if (r.id != 0) ++res.rollouts;
            res.framesSimulated += r.frames;
            Node& n = nodes[r.id];
            if (r.status == kAlive && (bestId < 0 || r.score > bestScore)) {
                bestId = r.id;
                bestScore = r.score;
                bestAt = {r.x, r.z};
                bestProgress = r.progress;
            }
            n.frame = r.frame;
            n.score = r.score;
            if (r.status == kWon) {
                wins.push_back(r.id);
                continue;
            }
            if (r.status != kAlive) continue;
            const auto key = std::make_tuple(
                static_cast<int>(std::floor(r.x / 0.5f)), static_cast<int>(std::floor(r.z / 0.5f)),
                static_cast<int>(std::lround(r.progress * 2.0)), static_cast<int>(r.frame / 60));
            if (seen.count(key)) {
                SendCommand(cmdSock, owner, r.id, Command{2, 0});
                continue;
            }
            seen[key] = r.id;
            n.alive = true;
            open.push({r.score, r.id});
            liveSet.insert({r.score, r.id});
            while (liveSet.size() > maxLive) kill(liveSet.begin()->second);
        }
    };
    nodes[0] = Node{};
    if (root < 0) {
        log << "solve: cannot start the game process\n";
        return res;
    }
    // The first state: wait while the game loads, but not for a game that already gave up
    // (a scene that does not load says why on standard error).
    for (int waited = 0; waited < 1200; ++waited) {
        pollfd pf{rep[0], POLLIN, 0};
        if (poll(&pf, 1, 100) > 0) break;
        int st = 0;
        if (waitpid(root, &st, WNOHANG) == root) {
            log << "solve: " << o.scene << ": the level could not be started\n";
            close(cmdSock);
            close(rep[0]);
            std::error_code ec;
            std::filesystem::remove_all(data, ec);
            res.wallSeconds = elapsed();
            return res;
        }
    }
    auto lineTo = [&](int id) {
        std::vector<std::pair<long long, int>> changes;
        for (int n = id; n != 0; n = nodes[n].parent)
            changes.emplace_back(nodes[nodes[n].parent].frame, nodes[n].choice);
        std::reverse(changes.begin(), changes.end());
        return changes;
    };
    // A win counts only when it also wins with the whole line played a few frames earlier or
    // later: a script that needs one exact frame breaks on the smallest change of timing
    // (a capture completing a frame later, a door swinging open a frame late).
    auto robust = [&](int id) {
        for (int shift : {-3, 3}) {
            long long f = 0;
            if (!PlayToWin(o.scene, ScriptJson(lineTo(id), nodes[id].frame, shift), maxFrame + 600, f))
                return false;
        }
        return true;
    };
    receive(1);
    while (won < 0 && !open.empty() && res.rollouts < o.budget && elapsed() < o.timeLimit) {
        const auto [score, id] = open.top();
        open.pop();
        auto it = nodes.find(id);
        if (it == nodes.end() || !it->second.alive) continue;
        it->second.alive = false;
        liveSet.erase({score, id});
        const int base = nextId;
        nextId += kChoices;
        for (int c = 0; c < kChoices; ++c) nodes[base + c] = Node{id, c, 0, 0.0, false};
        SendCommand(cmdSock, owner, id, Command{1, base});
        ++res.expansions;
        receive(kChoices);
        reap();
        for (int w : wins)
            if (won < 0) {
                if (robust(w))
                    won = w;
                else
                    ++rejected;
            }
        wins.clear();
    }
    for (auto& [id, n] : nodes)
        if (n.alive) SendCommand(cmdSock, owner, id, Command{2, 0});
    // Let the dropped snapshots go before the replay, so they do not hold memory meanwhile.
    for (int i = 0; i < 50; ++i) {
        reap();
        usleep(2000);
    }
    close(cmdSock);
    close(rep[0]);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);

    res.wallSeconds = elapsed();
    if (won < 0) {
        log << "solve: " << o.scene << ": no winning script within " << res.rollouts << " rollouts ("
            << res.expansions << " branchings, " << res.wallSeconds << " s); got furthest to progress "
            << bestProgress << " at (" << bestAt.x << ", " << bestAt.y << ")\n";
        return res;
    }
    res.solved = true;
    const auto changes = lineTo(won);
    res.scriptFrames = nodes[won].frame;
    const std::string script = ScriptJson(changes, res.scriptFrames);
    long long frames = 0;
    res.verified = PlayToWin(o.scene, script, maxFrame + 600, frames);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    res.wallSeconds = elapsed();
    if (!o.output.empty()) {
        std::ofstream out(o.output);
        out << script;
        if (!out) {
            log << "solve: cannot write " << o.output.string() << "\n";
            res.verified = false;
        }
    }
    log << "solve: " << o.scene << ": won in " << (static_cast<double>(frames) / 60.0) << " s of play after "
        << res.rollouts << " rollouts (" << res.expansions << " branchings, " << res.framesSimulated
        << " frames simulated, " << res.wallSeconds << " s"
        << (rejected ? ", " + std::to_string(rejected) + " win(s) too tight to keep" : std::string()) << ")"
        << (res.verified ? "" : "; the replay did NOT win") << "\n";
    return res;
}

}  // namespace wispfall_tools
