// The committed input scripts of every level, played headless: each winning script captures
// every ghost and walks through the opened gate into the finish; each losing script is seen,
// loses the source and is touched. They guard the levels against regressions.
#include <fstream>
#include <map>
#include <sstream>

#include "Wispfall/Stages.hpp"
#include "game_fixture.hpp"

namespace {

std::string ReadScript(const std::string& name) {
    std::ifstream in(std::filesystem::path(WF_SOURCE_DIR) / "assets/input" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LevelCase {
    const char* scene;
    int ghosts;
};

class LevelScripts : public GameFixture, public ::testing::WithParamInterface<LevelCase> {};

double TimeOf(const nlohmann::json& line) {
    return line.value("time", line.value("t", 0.0));
}

// Trace lines of one frame, counted by "kind:name".
std::map<int, std::map<std::string, int>> CountPerFrame(const std::vector<nlohmann::json>& lines) {
    std::map<int, std::map<std::string, int>> perFrame;
    for (const auto& l : lines)
        ++perFrame[l.value("frame", -1)]
                  [l.value("kind", std::string()) + ":" + l.value("name", std::string())];
    return perFrame;
}

// Index of the first line after `from` with this kind (and name, when given), or -1.
int NextIndex(const std::vector<nlohmann::json>& lines, std::size_t from, const std::string& kind,
              const std::string& name = {}) {
    for (std::size_t i = from + 1; i < lines.size(); ++i)
        if (lines[i].value("kind", std::string()) == kind &&
            (name.empty() || lines[i].value("name", std::string()) == name))
            return static_cast<int>(i);
    return -1;
}

engine::CameraStateMachine* CameraStates() {
    return engine::SceneManager::FindObjectOfType<engine::CameraStateMachine>();
}

}  // namespace

TEST_P(LevelScripts, WinningScriptCapturesEveryGhostOpensTheGateAndFinishes) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    std::vector<Wispfall::CurrencyTag*> gems;
    engine::SceneManager::FindObjectsOfType(gems);
    std::vector<Wispfall::LockedDoor*> doors;
    engine::SceneManager::FindObjectsOfType(doors);
    for (int i = 0; i < 60 * 40 && Count("LevelCompleteSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelCompleteSignal"), 1) << "the finish completes the level once";
    EXPECT_EQ(Count("LevelFailSignal"), 0);

    const auto starts = engine::Trace::Find("signal", "GameSignals.GhostCaptureStartSignal");
    const auto completes = engine::Trace::Find("signal", "GameSignals.GhostCaptureCompleteSignal");
    ASSERT_EQ(static_cast<int>(starts.size()), c.ghosts);
    ASSERT_EQ(static_cast<int>(completes.size()), c.ghosts);
    for (int i = 0; i < c.ghosts; ++i) {
        // Each capture, started from the trigger's callback, completes 1.5 s of game time after
        // it started: the timeline's first step is the frame after the trigger's. The margin is
        // a quarter frame, so completing a frame early or late fails.
        const std::string ghost = starts[static_cast<std::size_t>(i)]["fields"]["Ghost"];
        bool found = false;
        for (const auto& done : completes)
            if (done["fields"]["Ghost"] == ghost) {
                EXPECT_NEAR(TimeOf(done) - TimeOf(starts[static_cast<std::size_t>(i)]), 1.5, 0.25 / 60)
                    << ghost;
                found = true;
            }
        EXPECT_TRUE(found) << ghost;
    }
    EXPECT_EQ(Store().TotalEntities(), c.ghosts);
    EXPECT_EQ(Store().CurrentEntity(), c.ghosts) << "the counter advanced once per capture";
    const auto all = engine::Trace::Find("signal", "GameSignals.AllGhostsCapturedSignal");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["fields"]["CapturedGhosts"], c.ghosts);
    EXPECT_GT(TimeOf(engine::Trace::Find("signal", "LevelCompleteSignal")[0]), TimeOf(all[0]))
        << "the finish lies behind the gate, which opens only when all ghosts are captured";
    auto* gate = engine::SceneManager::FindObjectOfType<Wispfall::FinalControl>();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->Open());
    // Gems lie off the direct path: a run may leave some, but each one taken pays once.
    std::vector<Wispfall::CurrencyTag*> left;
    engine::SceneManager::FindObjectsOfType(left);
    EXPECT_EQ(Count("CurrencyAddPopupSignal"), static_cast<int>(gems.size() - left.size()));
    for (auto* door : doors) EXPECT_FALSE(door->Locked()) << "the key picked up on the way opened the door";
    EXPECT_FALSE(engine::Console::Contains("Injection failed"));
}

// The score rule of docs/gameplay.md: each capture adds 100 while the level runs; the finish's
// multiplier stage multiplies the total; the game manager pays it into the coin balance.
TEST_P(LevelScripts, EveryCaptureScoresAndTheFinishStageMultipliesTheScore) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    // a level without stages completes with the captures' points as they are
    auto* stages = engine::SceneManager::FindObjectOfType<Wispfall::StagesGenerator>();
    int coinsBefore = 0;  // the balance the frame before completion (gems pay coins on the way)
    int captured = 0;
    for (int i = 0; i < 60 * 16 && Count("LevelCompleteSignal") == 0; ++i) {
        coinsBefore = Store().Currency();
        eng->Step();
        const int now = Count("GameSignals.GhostCaptureCompleteSignal");
        if (now != captured && Count("LevelCompleteSignal") == 0) {
            captured = now;
            EXPECT_EQ(Store().CurrentScore(), 100 * captured) << "after capture " << captured;
        }
    }
    ASSERT_EQ(Count("LevelCompleteSignal"), 1);
    int multiplier = 1;
    if (stages) {
        // the stage the player stood on when entering the finish multiplied the score
        EXPECT_TRUE(stages->IsWin()) << "the player crossed a stage on the way into the finish";
        const int points = 100 * c.ghosts;
        ASSERT_EQ(Store().CurrentScore() % points, 0) << Store().CurrentScore();
        multiplier = Store().CurrentScore() / points;
        bool aStagesMultiplier = false;
        for (const auto& stage : stages->Stages())
            if (stage && stage->Multiplier() == multiplier) aStagesMultiplier = true;
        EXPECT_TRUE(aStagesMultiplier) << "x" << multiplier << " is no stage's multiplier";
    }
    EXPECT_EQ(Store().CurrentScore(), 100 * c.ghosts * multiplier);
    EXPECT_EQ(Store().Currency(), coinsBefore + 100 * c.ghosts * multiplier) << "the score is paid as coins";
    EXPECT_EQ(Count("GamePopupSignal"), c.ghosts) << "each capture pops its points up";
    EXPECT_FALSE(engine::Console::Contains("template reference is empty")) << "the stage needs no end piece";
}

TEST_P(LevelScripts, WinningScriptKeepsAMarginWhenPlayedThreeFramesLate) {
    // The same moves a little late against the level's clock (wandering turns, captures,
    // doors): a script that wins only to the frame would break on any change of timing.
    const LevelCase c = GetParam();
    auto script = nlohmann::json::parse(ReadScript(std::string("level") + c.scene + "-win.json"));
    for (auto& e : script["events"])
        if (e.contains("joystick") && e.contains("frame")) e["frame"] = e["frame"].get<int>() + 3;
    Boot(c.scene, script.dump());
    for (int i = 0; i < 60 * 40 && Count("LevelCompleteSignal") == 0 && Count("LevelFailSignal") == 0; ++i)
        eng->Step();
    EXPECT_EQ(Count("LevelFailSignal"), 0);
    EXPECT_EQ(Count("LevelCompleteSignal"), 1);
}

TEST_P(LevelScripts, EveryCaptureIsFramedByHeavyImpactsWithAMediumImpactEachFlightFrame) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    for (int i = 0; i < 60 * 40 && Count("LevelCompleteSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelCompleteSignal"), 1);
    const auto lines = engine::Trace::Lines();

    // The shipped configuration has haptics on: each frame plays one heavy impact per capture
    // start, capture completion and failure, and one medium impact per flight frame of a ghost
    // (no rate limit) and per coin picked up; nothing else pulses.
    int flightFrames = 0;
    for (const auto& [frame, n] : CountPerFrame(lines)) {
        auto get = [&n](const std::string& key) { return n.count(key) ? n.at(key) : 0; };
        const int heavy = get("signal:GameSignals.GhostCaptureStartSignal") +
                          get("signal:GameSignals.GhostCaptureCompleteSignal") +
                          get("signal:LevelFailSignal");
        const int medium =
            get("signal:GameSignals.GhostCapturingSignal") + get("signal:CurrencyAddPopupSignal");
        EXPECT_EQ(get("haptic:HeavyImpact"), heavy) << "frame " << frame;
        EXPECT_EQ(get("haptic:MediumImpact"), medium) << "frame " << frame;
        flightFrames += get("signal:GameSignals.GhostCapturingSignal");
    }
    // A flight lasts 1.5 s: about 90 frames of medium impacts per ghost.
    EXPECT_NEAR(flightFrames, c.ghosts * 90, c.ghosts * 2);

    int captures = 0;
    int inFlight = 0;  // the framing switches only when no other capture overlaps
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = lines[i].value("name", std::string());
        if (name == "GameSignals.GhostCaptureStartSignal") {
            const bool alone = inFlight++ == 0;
            // One heavy impact answers the start, and the camera takes its boost framing.
            const int heavy = NextIndex(lines, i, "haptic", "HeavyImpact");
            ASSERT_GE(heavy, 0);
            EXPECT_EQ(lines[static_cast<std::size_t>(heavy)]["frame"], lines[i]["frame"]);
            const int state = NextIndex(lines, i, "camera_state");
            ASSERT_GE(state, 0);
            if (alone) {
                EXPECT_EQ(lines[static_cast<std::size_t>(state)]["name"], "Boost");
                EXPECT_EQ(lines[static_cast<std::size_t>(state)]["frame"], lines[i]["frame"]);
            }
            // Every flight frame of this capture plays a medium impact until it completes.
            const int done = NextIndex(lines, i, "signal", "GameSignals.GhostCaptureCompleteSignal");
            ASSERT_GT(done, static_cast<int>(i));
            for (int f = lines[i]["frame"].get<int>();
                 f < lines[static_cast<std::size_t>(done)]["frame"].get<int>(); ++f) {
                bool medium = false;
                for (const auto& l : lines)
                    if (l.value("frame", -1) == f && l.value("kind", std::string()) == "haptic" &&
                        l.value("name", std::string()) == "MediumImpact")
                        medium = true;
                EXPECT_TRUE(medium) << "no medium impact in flight frame " << f;
            }
        }
        if (name == "GameSignals.GhostCaptureCompleteSignal") {
            ++captures;
            // The first completion of overlapping captures already restores the framing.
            const bool first = inFlight > 0;
            inFlight = 0;
            // The praise is fired and shown before the completion's heavy impact.
            const int praise = NextIndex(lines, i, "signal", "GameMessageSignal");
            const int heavy = NextIndex(lines, i, "haptic", "HeavyImpact");
            ASSERT_GE(praise, 0);
            ASSERT_GE(heavy, 0);
            EXPECT_LT(praise, heavy) << "praise before the completion haptic";
            EXPECT_EQ(lines[static_cast<std::size_t>(praise)]["frame"], lines[i]["frame"]);
            EXPECT_EQ(lines[static_cast<std::size_t>(heavy)]["frame"], lines[i]["frame"]);
            EXPECT_FALSE(
                lines[static_cast<std::size_t>(praise)]["fields"]["Message"].get<std::string>().empty());
            // The boost framing ends with the capture.
            const int state = NextIndex(lines, i, "camera_state");
            ASSERT_GE(state, 0);
            if (first) {
                EXPECT_EQ(lines[static_cast<std::size_t>(state)]["name"], "Normal");
                EXPECT_EQ(lines[static_cast<std::size_t>(state)]["frame"], lines[i]["frame"]);
            }
        }
    }
    EXPECT_EQ(captures, c.ghosts);

    // Completion raises "Win": the rig frames the win, confetti and win effects play, and a
    // success haptic follows.
    auto* states = CameraStates();
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->GetBool("Win"));
    EXPECT_FALSE(states->GetBool("Lose"));
    EXPECT_EQ(states->ActiveState(), "Win");
    const auto done = engine::Trace::Find("signal", "LevelCompleteSignal");
    const auto wins = engine::Trace::Find("camera_state", "Win");
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0]["frame"], done[0]["frame"]);
    ASSERT_EQ(engine::Trace::Find("haptic", "Success").size(), 1u);
    auto* confetti = engine::SceneManager::FindObjectOfType<Tamsel::ConfettiTag>();
    ASSERT_NE(confetti, nullptr);
    auto* confettiSystem = confetti->gameObject().GetComponent<engine::ParticleSystem>();
    ASSERT_NE(confettiSystem, nullptr);
    EXPECT_TRUE(confettiSystem->IsPlaying());
    EXPECT_FALSE(engine::Console::Contains("GameConfig is null"));
}

TEST_P(LevelScripts, BurstCopiesOfCapturesAndCoinsEndThemselves) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    auto bursts = [] {
        int n = 0;
        std::vector<engine::ParticleSystem*> systems;
        engine::SceneManager::FindObjectsOfType(systems);
        for (auto* s : systems) {
            const std::string& name = s->gameObject().Name();
            if (name.rfind("GhostBurst", 0) == 0 || name.rfind("CoinBurst", 0) == 0) ++n;
        }
        return n;
    };
    int most = 0;
    for (int i = 0; i < 60 * 40 && Count("LevelCompleteSignal") == 0; ++i) {
        eng->Step();
        most = std::max(most, bursts());
    }
    ASSERT_EQ(Count("LevelCompleteSignal"), 1);
    EXPECT_GE(most, 1) << "a captured ghost leaves a burst";
    eng->Run(120);
    EXPECT_EQ(bursts(), 0) << "one-shot copies destroy themselves once their particles died";
}

TEST_P(LevelScripts, LosingScriptIsDetectedLosesTheSourceAndIsTouchedOnce) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-lose.json"));
    auto* player = engine::SceneManager::FindObjectOfType<Wispfall::Player>();
    ASSERT_NE(player, nullptr);
    bool sourceHidden = false;
    for (int i = 0; i < 60 * 40 && Count("LevelFailSignal") == 0; ++i) {
        eng->Step();
        if (Count("GameSignals.PlayerDetectedSignal") > 0 && player->Source() &&
            !player->Source()->gameObject().ActiveSelf())
            sourceHidden = true;
    }
    ASSERT_GE(Count("GameSignals.PlayerDetectedSignal"), 1);
    EXPECT_TRUE(sourceHidden) << "a detection hides the capture source";
    // Being spotted is a moment: the ghost noticed first ("!" over its head), and the detection
    // plays the level's spotted feedback (a camera shake) in its own frame.
    const auto detected = engine::Trace::Find("signal", "GameSignals.PlayerDetectedSignal");
    bool spottedPlayed = false;
    for (const auto& f : engine::Trace::Find("feedback", "play"))
        if (f["fields"]["player"] == "Feedback/SpottedFb" && f["frame"] == detected[0]["frame"])
            spottedPlayed = true;
    EXPECT_TRUE(spottedPlayed) << "the spotted shake plays when the ghost detects the player";
    EXPECT_TRUE(engine::Console::Contains("On Alert State: Alert"));
    ASSERT_GE(Count("LevelFailSignal"), 1);
    eng->Run(120);  // a ghost stays on the player: each ghost's touch fails the level only once
    std::vector<Wispfall::GhostBehaviour*> behaviours;
    engine::SceneManager::FindObjectsOfType(behaviours);
    int touched = 0;
    for (auto* b : behaviours) touched += b->LevelFailed() ? 1 : 0;
    EXPECT_EQ(Count("LevelFailSignal"), touched);
    EXPECT_EQ(Count("LevelCompleteSignal"), 0);

    // Failure raises "Lose": the rig takes its lose framing in the same frame and one heavy
    // impact answers the touch; the normal camera stops following.
    auto* states = CameraStates();
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->GetBool("Lose"));
    EXPECT_FALSE(states->GetBool("Win"));
    EXPECT_EQ(states->ActiveState(), "Lose");
    const auto fail = engine::Trace::Find("signal", "LevelFailSignal");
    const auto loses = engine::Trace::Find("camera_state", "Lose");
    ASSERT_EQ(loses.size(), 1u);
    EXPECT_EQ(loses[0]["frame"], fail[0]["frame"]);
    int failHeavy = 0, failsThen = 0;
    for (const auto& h : engine::Trace::Find("haptic", "HeavyImpact"))
        if (h["frame"] == fail[0]["frame"]) ++failHeavy;
    for (const auto& f : fail) failsThen += f["frame"] == fail[0]["frame"] ? 1 : 0;
    EXPECT_EQ(failHeavy, failsThen);
    std::vector<Tamsel::CameraTarget*> targets;
    engine::SceneManager::FindObjectsOfType(targets);
    ASSERT_FALSE(targets.empty());
    for (auto* t : targets) {
        ASSERT_NE(t->virtualCamera.Get(), nullptr);
        EXPECT_EQ(t->virtualCamera.Get()->Follow(), nullptr) << t->gameObject().Name();
    }
}

namespace {

// The audio lines of the trace with one event ("play", "stop", "end") and clip.
std::vector<nlohmann::json> Audio(const std::string& event, const std::string& clip) {
    std::vector<nlohmann::json> out;
    for (const auto& l : engine::Trace::Find("audio", clip))
        if (l["fields"]["event"] == event) out.push_back(l);
    return out;
}

}  // namespace

TEST_P(LevelScripts, SoundTimelineHasOneFlightLoopPerCaptureAndTheWinJingleAfterCompletion) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-win.json"));
    for (int i = 0; i < 60 * 16 && Count("LevelCompleteSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelCompleteSignal"), 1);
    eng->Run(150);  // the jingle plays out
    const auto lines = engine::Trace::Lines();

    ASSERT_EQ(Audio("play", "Music/Theme").size(), 1u) << "one music loop for the whole level";
    EXPECT_TRUE(Audio("stop", "Music/Theme").empty());

    // Each capture: its zap and one loop start with the capture, the loop stops and the chime
    // plays as it completes, all named after the ghost. Nothing restarts per flight frame.
    const auto starts = engine::Trace::Find("signal", "GameSignals.GhostCaptureStartSignal");
    const auto completes = engine::Trace::Find("signal", "GameSignals.GhostCaptureCompleteSignal");
    const auto loops = Audio("play", "Sfx/CaptureLoop");
    const auto loopStops = Audio("stop", "Sfx/CaptureLoop");
    ASSERT_EQ(static_cast<int>(loops.size()), c.ghosts);
    ASSERT_EQ(static_cast<int>(loopStops.size()), c.ghosts);
    EXPECT_EQ(static_cast<int>(Audio("play", "Sfx/CaptureStart").size()), c.ghosts);
    EXPECT_EQ(static_cast<int>(Audio("play", "Sfx/CaptureComplete").size()), c.ghosts);
    for (int i = 0; i < c.ghosts; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string ghost = starts[k]["fields"]["Ghost"];
        EXPECT_EQ(loops[k]["frame"], starts[k]["frame"]);
        EXPECT_EQ(loops[k]["fields"]["loop"], true);
        EXPECT_NE(ghost.find(loops[k]["fields"]["object"].get<std::string>()), std::string::npos) << ghost;
        EXPECT_EQ(loopStops[k]["frame"], completes[k]["frame"]);
        EXPECT_EQ(loopStops[k]["fields"]["object"], loops[k]["fields"]["object"]);
    }
    const auto all = engine::Trace::Find("signal", "GameSignals.AllGhostsCapturedSignal");
    const auto gate = Audio("play", "Sfx/GateOpen");
    ASSERT_EQ(gate.size(), 1u);
    EXPECT_GT(TimeOf(gate[0]), TimeOf(all[0])) << "after the last capture's chime";

    std::vector<Wispfall::LockedDoor*> doors;
    engine::SceneManager::FindObjectsOfType(doors);
    EXPECT_EQ(Audio("play", "Sfx/DoorUnlock").size(), doors.size());
    EXPECT_EQ(Audio("play", "Sfx/KeyPickup").size(), doors.size()) << "one key per door on these levels";
    EXPECT_EQ(static_cast<int>(Audio("play", "Sfx/Gem").size()), Count("CurrencyAddPopupSignal"));

    // The win jingle starts in the completion's frame, after the signal, and the music ducks
    // under it until it has ended.
    int complete = -1, jingle = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (complete < 0 && lines[i]["name"] == "LevelCompleteSignal") complete = static_cast<int>(i);
        if (jingle < 0 && lines[i]["kind"] == "audio" && lines[i]["name"] == "Jingle/Win")
            jingle = static_cast<int>(i);
    }
    ASSERT_GE(jingle, 0);
    EXPECT_GT(jingle, complete);
    EXPECT_EQ(lines[static_cast<std::size_t>(jingle)]["frame"],
              lines[static_cast<std::size_t>(complete)]["frame"]);
    const auto duck = Audio("duck", "Music");
    ASSERT_EQ(duck.size(), 1u);
    EXPECT_EQ(duck[0]["frame"], lines[static_cast<std::size_t>(complete)]["frame"]);
    const auto ended = Audio("end", "Jingle/Win");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NEAR(TimeOf(ended[0]) - TimeOf(duck[0]), duck[0]["fields"]["seconds"].get<double>(), 1.0 / 30);
    EXPECT_TRUE(Audio("play", "Jingle/Lose").empty());
    EXPECT_FALSE(engine::Console::Contains("audio clip not found"));
}

TEST_P(LevelScripts, LosingScriptSoundsTheAlarmTheCatchAndThenTheLoseJingle) {
    const LevelCase c = GetParam();
    Boot(c.scene, ReadScript(std::string("level") + c.scene + "-lose.json"));
    for (int i = 0; i < 60 * 15 && Count("LevelFailSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelFailSignal"), 1);
    eng->Run(60);
    const auto detected = engine::Trace::Find("signal", "GameSignals.PlayerDetectedSignal");
    const auto spotted = Audio("play", "Sfx/Spotted");
    ASSERT_EQ(spotted.size(), detected.size()) << "one alarm per detection";
    EXPECT_EQ(spotted[0]["frame"], detected[0]["frame"]);
    const auto fail = engine::Trace::Find("signal", "LevelFailSignal");
    const auto caught = Audio("play", "Sfx/Caught");
    ASSERT_EQ(caught.size(), 1u) << "heard once, however many ghosts reach the player";
    EXPECT_EQ(caught[0]["frame"], fail[0]["frame"]);
    const auto lose = Audio("play", "Jingle/Lose");
    ASSERT_EQ(lose.size(), 1u);
    EXPECT_NEAR(TimeOf(lose[0]) - TimeOf(fail[0]), Tamsel::AudioManager::kLoseJingleDelay, 1.0 / 60 + 1e-3);
    EXPECT_EQ(Audio("duck", "Music").size(), 1u);
}

TEST_F(GameFixture, SoundAndMusicSwitchedOffPlayNothingWhileHapticsGoOn) {
    // The player's choices, as stored by an earlier run.
    engine::Prefs::SetInt(Tamsel::AudioManager::SOUND_KEY, 0);
    engine::Prefs::SetInt(Tamsel::AudioManager::MUSIC_KEY, 0);
    Boot("1", ReadScript("level1-win.json"));
    for (int i = 0; i < 60 * 16 && Count("LevelCompleteSignal") == 0; ++i) eng->Step();
    ASSERT_EQ(Count("LevelCompleteSignal"), 1) << "the level plays the same without sound";
    eng->Run(120);
    EXPECT_TRUE(engine::Trace::Find("audio").empty()) << engine::Trace::Find("audio").front().dump();
    EXPECT_FALSE(engine::Trace::Find("haptic").empty()) << "the haptics switch is a separate one";

    // Switching back on in play: the music resumes, the next sounds play, the choice is kept.
    auto& audio = runtime->Project().Container().Resolve<Tamsel::AudioManager>();
    EXPECT_TRUE(audio.SetMusicOn(true));
    EXPECT_TRUE(audio.MusicPlaying());
    EXPECT_TRUE(audio.SetSoundOn(true));
    audio.PlaySound(Tamsel::GameSound::Button);
    EXPECT_EQ(Audio("play", "Sfx/Button").size(), 1u);
    EXPECT_EQ(engine::Prefs::GetInt(Tamsel::AudioManager::SOUND_KEY, -1), 1);
    EXPECT_EQ(engine::Prefs::GetInt(Tamsel::AudioManager::MUSIC_KEY, -1), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScripts,
                         ::testing::Values(LevelCase{"1", 1}, LevelCase{"2", 2}, LevelCase{"3", 3},
                                           LevelCase{"4", 4}, LevelCase{"5", 3}, LevelCase{"6", 4},
                                           LevelCase{"7", 5}, LevelCase{"8", 3}, LevelCase{"9", 4},
                                           LevelCase{"10", 5}, LevelCase{"11", 2}, LevelCase{"12", 5}),
                         [](const auto& param) { return std::string("Level") + param.param.scene; });
