// Feedback and camera components in a real level: the project context with the game's
// installers, a level scene with the dispatcher, the confetti, the win effects and a camera
// rig, in a fresh assets and data folder. Ghost signals are fired on the bus directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tamsel/Feedback.hpp"
#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "engine/camera.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/haptics/haptics.hpp"
#include "engine/prefs.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/trace.hpp"
#include "engine/ui/messages.hpp"
#include "support/game_boot.hpp"
#if WF_WITH_GAMEPLAY
#include "Wispfall/Gameplay.hpp"
#endif

namespace fs = std::filesystem;
using namespace Tamsel;

namespace {

// Every test works in the same order: SetUp turns haptics on in the configuration, the test may
// change the configuration or the assets, and then Boot loads the level. Changes that must affect
// startup have to come before Boot.
struct FeedbackLevel : wf::test::GameBoot {
    FeedbackLevel() : GameBoot("feedback", "tests/feedback/assets", 7) {}

    void SetUp() override {
        GameBoot::SetUp();
        config.gameSettings.haptics = true;
        // The backend is process-wide state, so one set by an earlier test is dropped here; a test
        // that needs its own installs it after this point.
        engine::Haptics::SetBackend(nullptr);
    }
    void TearDown() override {
        // The container runtime goes before the engine, and both go before the static haptics and
        // message state is reset, so objects that unregister while being destroyed still find that
        // state in place.
        runtime.reset();
        eng.reset();
        engine::Haptics::SetBackend(nullptr);
        engine::ui::MessageChannel::Clear();
        GameBoot::TearDown();
    }
    void RegisterTypes() override {
        engine::RegisterEngineComponents();
        GameBoot::RegisterTypes();
        RegisterFeedbackTypes();
#if WF_WITH_GAMEPLAY
        Wispfall::RegisterGameplayComponents();
#endif
    }
    void Boot() {
        // The explicit base call is needed because this Boot hides the one that takes a scene
        // name.
        GameBoot::Boot("1");
        // A fatal assertion in a helper leaves just that helper, so the result has to be checked
        // here before the engine is used.
        if (HasFatalFailure()) return;
        // Two frames let the level's components start before the console is searched for injection
        // errors.
        eng->Run(2);
        ASSERT_FALSE(engine::Console::Contains("Injection failed")) << ConsoleText();
    }
    engine::SignalBus& Bus() {
        // Resolves from the project container, so it works only between Boot and TearDown, while
        // the runtime exists.
        return runtime->Project().Container().Resolve<engine::SignalBus>();
    }
    template <class T>
    void Fire(const T& record = {}) {
        Bus().Fire(record);
    }
    // Haptic and signal lines of the trace in order, as "haptic:HeavyImpact" / "signal:GameMessageSignal".
    static std::vector<std::string> Timeline() {
        std::vector<std::string> out;
        for (const auto& l : engine::Trace::Lines())
            if (l["kind"] == "haptic" || l["kind"] == "signal")
                out.push_back(l["kind"].get<std::string>() + ":" + l["name"].get<std::string>());
        return out;
    }
    static std::vector<std::string> Haptics() {
        std::vector<std::string> out;
        for (const auto& l : engine::Trace::Find("haptic")) out.push_back(l["name"]);
        return out;
    }
    // One full capture: start, `frames` frames of flight, completion at `where`.
    void Capture(int frames, glm::vec3 where) {
        // The capturing signal is fired before each step, so Capture(5, p) gives one start, five
        // capturing signals with five frames, and one completion. No frame runs after the
        // completion: whatever a test checks right afterwards must have happened inside the Fire
        // call.
        Fire(GameSignals::GhostCaptureStartSignal{});
        for (int i = 0; i < frames; ++i) {
            Fire(GameSignals::GhostCapturingSignal{});
            eng->Step();
        }
        GameSignals::GhostCaptureCompleteSignal done;
        done.Position = where;
        Fire(done);
    }
    static engine::GameObject* Object(const std::string& path) {
        // Paths lead from parent to child with slashes, as in "CameraRig/NormalCam". Scene "1"
        // must already be loaded.
        return engine::SceneManager::GetSceneByName("1")->Find(path);
    }
    template <class T>
    static T* At(const std::string& path) {
        auto* o = Object(path);
        // Gives null when no object has the path, so a check can compare against null before using
        // the component.
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Searches particle systems rather than all objects, so an object is found only if it carries
    // one. The size of the result tells how many bursts of that name were spawned.
    static std::vector<engine::GameObject*> Named(const std::string& name) {
        std::vector<engine::ParticleSystem*> systems;
        engine::SceneManager::FindObjectsOfType(systems);
        std::vector<engine::GameObject*> out;
        for (auto* s : systems)
            if (s->Name() == name) out.push_back(&s->gameObject());
        return out;
    }
};

}  // namespace

TEST_F(FeedbackLevel, CaptureIsFramedByHeavyImpactsWithAMediumImpactEveryFrame) {
    Boot();
    // Drops what the boot itself traced, so the exact list below holds the capture alone.
    engine::Trace::ClearLines();
    Capture(5, {3.0f, 0.0f, 4.0f});
    // Eight entries for five frames: one heavy at the start, five mediums, one heavy at
    // completion, then the light one from the feedback player.
    const std::vector<std::string> expected{"HeavyImpact",  "MediumImpact", "MediumImpact", "MediumImpact",
                                            "MediumImpact", "MediumImpact", "HeavyImpact",  "LightImpact"};
    EXPECT_EQ(Haptics(), expected) << "the captured feedback player's own haptic comes after the capture's";

    // The praise is on its way (and shown) before the completion haptic plays.
    const auto timeline = Timeline();
    const auto praise = std::find(timeline.begin(), timeline.end(), "signal:GameMessageSignal");
    // Searched from the back because the first heavy impact belongs to the capture's start and the
    // last one to its completion.
    const auto heavy = std::find(timeline.rbegin(), timeline.rend(), "haptic:HeavyImpact");
    ASSERT_NE(praise, timeline.end());
    ASSERT_NE(heavy, timeline.rend());
    // Turns the reverse iterator into a forward index. In a timeline of 10 entries with the heavy
    // impact second to last, rend - heavy is 9, and minus 1 gives index 8.
    EXPECT_LT(praise - timeline.begin(), timeline.rend() - heavy - 1);
    const auto message = engine::Trace::Find("signal", "GameMessageSignal").at(0)["fields"];
    const std::string text = message["Message"];
    EXPECT_TRUE(text == "Awesome!" || text == "Great catch!" || text == "Spooky good!") << text;
    EXPECT_EQ(message["TextColor"], nlohmann::json({1.0, 1.0, 1.0, 1.0}));

    const auto bursts = Named("GhostBurst");
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->transform().Position(), glm::vec3(3.0f, 0.0f, 4.0f));
    EXPECT_TRUE(At<engine::FeedbackPlayer>("Feedback/CapturedFb")->IsPlaying());
}

// One row of the parameterised test. Either switch being off must be enough to silence haptics, so
// each row turns off just one of them.
struct Silent {
    const char* label;
    bool haptics;    // the configuration's switch
    bool supported;  // the device reports haptics
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Silent. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Silent& s, std::ostream* os) {
    *os << s.label;
}

// The fixture base already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SilentHaptics : public FeedbackLevel, public ::testing::WithParamInterface<Silent> {};

TEST_P(SilentHaptics, NothingVibratesWhileEveryOtherEffectPlays) {
    // Both switches are set before Boot, so the level starts up with haptics already silenced.
    config.gameSettings.haptics = GetParam().haptics;
    if (!GetParam().supported)
        engine::Haptics::SetBackend(std::make_unique<engine::NoneHapticsBackend>(false));
    Boot();
    engine::Trace::ClearLines();
    Fire(LevelStartSignal{});
    Fire(GameSignals::GhostCaptureStartSignal{});
    EXPECT_TRUE(At<engine::FeedbackPlayer>("Feedback/CaptureStartFb")->IsPlaying());
    Fire(GameSignals::GhostCapturingSignal{});
    Fire(GameSignals::GhostCaptureCompleteSignal{});
    CurrencyAddPopupSignal coins;
    coins.WorldPosition = {1.0f, 2.0f, 3.0f};
    coins.CurrencyValue = 5;
    Fire(coins);
    engine::GameObject& button = engine::CreateObject("Button");
    engine::ui::MessageChannel::Send("Clicked", &button);
    Fire(LevelFailSignal{});
    Fire(LevelCompleteSignal{});

    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(Haptics().empty()) << Haptics().front();
    // The single message is the praise for the completed capture; the level's start, failure and
    // completion add none.
    EXPECT_EQ(engine::Trace::Find("signal", "GameMessageSignal").size(), 1u);
    EXPECT_EQ(Named("GhostBurst").size(), 1u);
    // A fatal check, because the next line indexes the first element.
    ASSERT_EQ(Named("CoinBurst").size(), 1u);
    EXPECT_EQ(Named("CoinBurst")[0]->transform().Position(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(At<engine::FeedbackPlayer>("Feedback/CapturedFb")->IsPlaying());
    EXPECT_TRUE(At<engine::ParticleSystem>("Confetti")->IsPlaying());
    EXPECT_TRUE(At<engine::ParticleSystem>("Confetti/Streamers")->IsPlaying()) << "with its children";
    EXPECT_TRUE(At<engine::ParticleSystem>("WinEffects/Fireworks")->IsPlaying());
}

// The generator makes the label the suffix of the test name, so labels must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Feedback, SilentHaptics,
                         ::testing::Values(Silent{"HapticsOff", false, true},
                                           Silent{"NoDevice", true, false}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(FeedbackLevel, EachEventPlaysItsHaptic) {
    Boot();
    engine::GameObject& button = engine::CreateObject("Button");
    // An empty haptics list means the event must not vibrate at all, which is a real expectation
    // and not a skipped check.
    struct Case {
        const char* event;
        std::function<void()> fire;
        std::vector<std::string> haptics;
    };
    // All cases run one after another in the same level, so effects from earlier rows are still
    // present; only the trace is cleared between them.
    const std::vector<Case> cases{
        {"level fail", [&] { Fire(LevelFailSignal{}); }, {"HeavyImpact"}},
        {"coin picked up", [&] { Fire(CurrencyAddPopupSignal{}); }, {"MediumImpact"}},
        {"level complete", [&] { Fire(LevelCompleteSignal{}); }, {"Success"}},
        {"win line crossed", [&] { Fire(CrossedWinSignal{}); }, {}},
        {"message with a source", [&] { engine::ui::MessageChannel::Send("Tap", &button); }, {"Success"}},
        {"message without a source", [&] { engine::ui::MessageChannel::Send("Tap"); }, {}},
    };
    for (const auto& c : cases) {
        engine::Trace::ClearLines();
        c.fire();
        EXPECT_EQ(Haptics(), c.haptics) << c.event;
    }
    // The win line has no haptic, so its feedback player is the proof that the signal was
    // answered.
    EXPECT_TRUE(At<engine::FeedbackPlayer>("Feedback/CrossedWinFb")->IsPlaying());

    // Without praise texts a capture still bursts and vibrates, and shows no empty banner.
    engine::SceneManager::FindObjectOfType<FeedbackManager>()->praises.clear();
    engine::Trace::ClearLines();
    Fire(GameSignals::GhostCaptureCompleteSignal{});
    EXPECT_TRUE(engine::Trace::Find("signal", "GameMessageSignal").empty());
    EXPECT_EQ(Haptics(), (std::vector<std::string>{"HeavyImpact", "LightImpact"}));
}

TEST_F(FeedbackLevel, DisabledDispatcherAnswersNothing) {
    Boot();
    auto* feedback = engine::SceneManager::FindObjectOfType<FeedbackManager>();
    // Compared as a difference, since other components may listen on the channel too.
    const std::size_t listeners = engine::ui::MessageChannel::ListenerCount();
    feedback->SetEnabled(false);
    EXPECT_EQ(engine::ui::MessageChannel::ListenerCount(), listeners - 1);
    engine::Trace::ClearLines();
    engine::GameObject& button = engine::CreateObject("Button");
    engine::ui::MessageChannel::Send("Tap", &button);
    Fire(LevelFailSignal{});
    // Runs a whole capture with two frames, so a listener left on any of the three capture signals
    // would show up as a haptic or a burst.
    Capture(2, {});
    EXPECT_TRUE(Haptics().empty());
    EXPECT_TRUE(Named("GhostBurst").empty());
}

TEST_F(FeedbackLevel, LevelEndRaisesWinAndLoseAndFailureFreezesTheFollowCamera) {
    Boot();
    auto* machine = At<engine::CameraStateMachine>("CameraRig");
    auto* normal = At<engine::VirtualCamera>("CameraRig/NormalCam");
    engine::GameObject* player = Object("Player");
    Fire(LevelStartSignal{});
    EXPECT_EQ(machine->ActiveState(), "Normal");
    eng->Run(2);
    // The camera keeps an offset of (0, 8, -10) from the player, so a player at (5, 0, 0) puts it
    // at (5, 8, -10). The frames after the move let it catch up.
    player->transform().SetPosition({5.0f, 0.0f, 0.0f});
    eng->Run(2);
    EXPECT_EQ(normal->transform().Position(), glm::vec3(5.0f, 8.0f, -10.0f))
        << "follows while the level runs";

    Fire(LevelFailSignal{});
    EXPECT_TRUE(machine->GetBool("Lose"));
    EXPECT_FALSE(machine->GetBool("Win"));
    EXPECT_EQ(machine->ActiveState(), "Lose");
    EXPECT_EQ(normal->Follow(), nullptr);
    // If the camera still followed, the player at (-7, 0, 2) would pull it to (-7, 8, -8); an
    // unchanged position shows that the target was really released.
    player->transform().SetPosition({-7.0f, 0.0f, 2.0f});
    eng->Run(3);
    EXPECT_EQ(normal->transform().Position(), glm::vec3(5.0f, 8.0f, -10.0f)) << "stays where it was";
    EXPECT_NE(At<engine::VirtualCamera>("CameraRig/BoostCam")->Follow(), nullptr) << "only its own camera";

    // Completed after failing: both flags stay up, and the state order picks the framing.
    Fire(LevelCompleteSignal{});
    EXPECT_TRUE(machine->GetBool("Win"));
    EXPECT_TRUE(machine->GetBool("Lose"));
    EXPECT_EQ(machine->ActiveState(), "Win");

    // A new start plays "Normal" at once but lowers no flag.
    Fire(LevelStartSignal{});
    EXPECT_EQ(machine->ActiveState(), "Normal");
    EXPECT_TRUE(machine->GetBool("Win"));
    EXPECT_TRUE(machine->GetBool("Lose"));
}

// Uses no fixture, so it sets up and closes the trace itself; neither an engine nor a scene is
// needed to play a haptic through the manager.
TEST(HapticsFront, MissingConfigurationWarnsAndPlaysNothing) {
    engine::Console::SetEcho(false);
    engine::Console::ClearLines();
    engine::Trace::SetCapture(true);
    engine::Trace::ClearLines();
    HapticsManager front;
    front.PlayHaptic(engine::HapticType::HeavyImpact);
    EXPECT_TRUE(engine::Console::Contains("GameConfig is null"));

    GameConfig config;
    front.SetGameConfig(&config);
    front.PlayHaptic(engine::HapticType::Success);
    EXPECT_TRUE(engine::Trace::Find("haptic").empty()) << "haptics are off by default";
    // The switch is flipped after the configuration was handed over and still takes effect, so the
    // manager reads it at each play and keeps no copy from SetGameConfig.
    config.gameSettings.haptics = true;
    front.PlayHaptic(engine::HapticType::Success);
    EXPECT_EQ(engine::Trace::Find("haptic").size(), 1u);
    engine::Trace::Close();
}

#if WF_WITH_GAMEPLAY
// The gameplay's boost switch on the same rig: the capture framing comes and goes with the
// capture, while the level's end framings stay with the feedback components.
TEST_F(FeedbackLevel, CaptureTakesTheBoostFramingUntilItCompletes) {
    // The scene is edited in the test's own asset folder and before Boot, which reads it.
    const fs::path scene = root / "assets/scenes/1.json";
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(scene));
    for (auto& o : doc["objects"])
        if (o["name"] == "CameraRig") o["components"].push_back({{"type", "Wispfall::CustomCamera"}});
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when Boot loads it.
    std::ofstream(scene) << doc.dump();
    Boot();
    auto* machine = At<engine::CameraStateMachine>("CameraRig");
    auto* brain = At<engine::CameraBrain>("Main Camera");
    Fire(LevelStartSignal{});
    eng->Step();
    EXPECT_EQ(brain->ActiveCamera(), At<engine::VirtualCamera>("CameraRig/NormalCam"));

    Fire(GameSignals::GhostCaptureStartSignal{});
    // The state machine switches inside the Fire call, while the brain's camera is checked only
    // after a step has run.
    EXPECT_EQ(machine->ActiveState(), "Boost");
    for (int i = 0; i < 3; ++i) {
        Fire(GameSignals::GhostCapturingSignal{});
        eng->Step();
    }
    EXPECT_EQ(brain->ActiveCamera(), At<engine::VirtualCamera>("CameraRig/BoostCam"));
    Fire(GameSignals::GhostCaptureCompleteSignal{});
    EXPECT_EQ(machine->ActiveState(), "Normal");
    eng->Step();
    EXPECT_EQ(brain->ActiveCamera(), At<engine::VirtualCamera>("CameraRig/NormalCam"));
    EXPECT_EQ(Haptics().front(), "HeavyImpact");
}
#endif

// ---- sounds -----------------------------------------------------------------------------------

TEST_F(FeedbackLevel, MissingClipsAreOneErrorLineEachAndEveryOtherEffectStillPlays) {
    // This level's assets hold no Audio folder at all.
    Boot();
    for (int i = 0; i < kGameSoundCount; ++i) {
        const std::string file = "Audio/" + std::string(AudioManager::ClipName(static_cast<GameSound>(i))) +
                                 ".ogg: audio clip not found";
        // Exactly one line is expected: zero would mean the missing clip went unreported, two that
        // it was reported again.
        int lines = 0;
        for (const auto& l : engine::Console::Lines())
            if (l.text.find(file) != std::string::npos && l.level == engine::LogLevel::Error) ++lines;
        EXPECT_EQ(lines, 1) << file;
    }
    engine::Trace::ClearLines();
    Capture(3, {0.0f, 0.0f, 0.0f});
    Fire(LevelCompleteSignal{});
    EXPECT_EQ(Haptics().front(), "HeavyImpact");
    EXPECT_EQ(Named("GhostBurst").size(), 1u);
    EXPECT_TRUE(engine::Trace::Find("audio").empty());
}

namespace {
// The same level with the game's own sound files.
struct SoundLevel : FeedbackLevel {
    void AddAssets(const fs::path& src, const fs::path& assets) override {
        // Recursive because the clips sit in subfolders such as Sfx and Jingle.
        fs::copy(src / "assets/Audio", assets / "Audio", fs::copy_options::recursive);
    }
    // Hides the base Boot, so tests of this fixture get the audio hook as well. The engine is
    // checked because a failed base Boot still returns here.
    void Boot() {
        FeedbackLevel::Boot();
        if (eng) engine::Audio::Install(*eng);  // delayed starts and ends, as the game command runs them
    }
    void TearDown() override {
        // Engine and runtime are destroyed first, then playback is reset, and the loaded clips are
        // released last, once nothing plays them.
        FeedbackLevel::TearDown();
        engine::Audio::Reset();
        engine::AudioClips::Clear();
    }
    static std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        for (const auto& l : engine::Trace::Find("audio"))
            out.push_back(l["fields"]["event"].get<std::string>() + " " + l["name"].get<std::string>());
        return out;
    }
};
}  // namespace

TEST_F(SoundLevel, LoopsAreOnePerKeyAndEndWithTheLevel) {
    Boot();
    auto& audio = runtime->Project().Container().Resolve<AudioManager>();
    EXPECT_TRUE(audio.MusicPlaying()) << "the dispatcher starts the music with the level";
    // Removes the music's start from the trace, so the exact list below begins with the loops.
    engine::Trace::ClearLines();
    // The number is the key: 1 and 2 run side by side although both play the same sound.
    audio.StartLoop(GameSound::CaptureLoop, 1, "GhostA");
    audio.StartLoop(GameSound::CaptureLoop, 2, "GhostB");
    audio.StartLoop(GameSound::CaptureLoop, 1, "GhostA");  // the same flight again: no new loop
    EXPECT_EQ(audio.LoopCount(), 2);
    audio.StopLoop(1);
    EXPECT_EQ(audio.LoopCount(), 1);
    Fire(LevelFailSignal{});
    EXPECT_EQ(audio.LoopCount(), 0) << "a failure cuts the flights short";
    // Two plays for three StartLoop calls, as the repeated key adds none. The first stop comes
    // from StopLoop(1), the second from the failure, followed by the catch sound and the lowered
    // music.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"play Sfx/CaptureLoop", "play Sfx/CaptureLoop",
                                                  "stop Sfx/CaptureLoop", "stop Sfx/CaptureLoop",
                                                  "play Sfx/Caught", "duck Music"}));
    // The jingle starts with a delay, so frames must run before it appears; the hook installed in
    // Boot carries out that delayed start.
    eng->Run(40);
    EXPECT_EQ(Sounds().back(), "play Jingle/Lose") << "the lose jingle follows the catch";
    EXPECT_TRUE(audio.MusicPlaying());
}

TEST_F(SoundLevel, SwitchesDefaultToTheConfigurationUntilThePlayerChooses) {
    // Set before Boot, because the level asks for its music while starting.
    config.gameSettings.sound = false;
    config.gameSettings.music = false;
    Boot();
    auto& audio = runtime->Project().Container().Resolve<AudioManager>();
    EXPECT_FALSE(audio.SoundOn());
    EXPECT_FALSE(audio.MusicOn());
    EXPECT_FALSE(audio.MusicPlaying());
    EXPECT_FALSE(engine::Prefs::HasKey(AudioManager::SOUND_KEY)) << "nothing stored until the player chooses";
    engine::Trace::ClearLines();
    Capture(2, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Sounds().empty());
    // Haptics have a switch of their own and keep working with sound and music off.
    EXPECT_FALSE(Haptics().empty());

    // The player's choice wins over the configuration from then on, in this run and the next.
    EXPECT_TRUE(audio.SetMusicOn(true));
    EXPECT_TRUE(audio.MusicPlaying()) << "the level asked for music while it was off";
    // A second manager stands for the next run. It finds the stored music choice, which beats the
    // configuration's false, while sound was never chosen and so still follows the configuration.
    AudioManager next;
    next.SetGameConfig(&config);
    EXPECT_TRUE(next.MusicOn());
    EXPECT_FALSE(next.SoundOn());
}
