/*
 * Plays one run of the game, from the starting scene to an exit code, with or without a host
 * around its frames. RunWith first sets process-wide state (paths, seed, trace), then builds the
 * engine and the container and loads the scene. It steps frames until a limit, a stop option, a
 * quit, the host or a failure ends the loop. After each step the captured trace lines go to the
 * summary, the printout and the --until test, and are then dropped. The container is torn down
 * before the trace closes.
 */
#include "run.hpp"

#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <iostream>

#include "Corvane/Analytics/FBAnalytics.hpp"
#include "Corvane/Lite/FrameworkComponents.hpp"
#include "Corvane/Samples/RegisterSampleTypes.hpp"
#include "Tamsel/DebugOptions.hpp"
#include "Tamsel/Feedback.hpp"
#include "Tamsel/Input.hpp"
#include "Tamsel/Installers.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/Styling.hpp"
#include "Tamsel/UiTypes.hpp"
#include "Tamsel/Utility.hpp"
#include "Tamsel_Elimination/Elimination.hpp"
#include "Tamsel_Runner/Runner.hpp"
#include "Wispfall/Gameplay.hpp"
#include "engine/audio/audio.hpp"
#include "engine/camera.hpp"
#include "engine/cameras/cameras.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/random.hpp"
#include "engine/render/render.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/ui/ui.hpp"
#include "engine/virtual_joystick.hpp"
#include "player/debug_panel.hpp"

namespace wispfall {

// Defined beside the demo components, which have no header, so the name and parameters here must
// match that definition or the link fails.
void RegisterDemoComponents();

// RunWith calls this before it builds the container or loads a scene, because scenes refer to
// component types by their registered names.
void RegisterComponents() {
    engine::RegisterEngineComponents();
    engine::RegisterContainerInstallers();
    Corvane::Lite::RegisterFrameworkComponents();
    Corvane::Samples::RegisterSampleTypes();
    Corvane::Analytics::RegisterAnalyticsComponents();
    Tamsel::RegisterCoreTypes();
    engine::RegisterPhysicsComponents();
    engine::RegisterRenderComponents();
    engine::RegisterCameraComponents();
    engine::RegisterVisionComponents();
    engine::RegisterJoystickComponents();
    Wispfall::RegisterGameplayComponents();
    Tamsel::RegisterFeedbackTypes();
    engine::ui::RegisterUiComponents();
    Tamsel::RegisterUiTypes();
    Tamsel::RegisterInputTypes();
    Tamsel::RegisterDebugOptions();
    Tamsel::RegisterUtilityTypes();
    Tamsel_Runner::RegisterRunnerTypes();
    Tamsel_Elimination::RegisterEliminationTypes();
    Tamsel::RegisterStylingTypes();
    RegisterDemoComponents();
}

namespace {
// Without a colon, a line of any kind with that name matches. "signal:LevelStartSignal" is split
// at its first colon and needs both kind "signal" and name "LevelStartSignal"; later colons belong
// to the name.
bool Matches(const nlohmann::json& line, const std::string& until) {
    const auto colon = until.find(':');
    if (colon == std::string::npos) return line["name"] == until;
    return line["kind"] == until.substr(0, colon) && line["name"] == until.substr(colon + 1);
}

// What a person wants to know after a headless run: which level, how it ended, how long it
// took, the ghosts and the coins. Watches the trace for the level's end and reads the
// progress store at the end of the run.
class Summary {
  public:
    void Begin(engine::ContainerRuntime& c) {
        try {
            // The pointer is borrowed from the container, so Print has to run before RunWith
            // resets it. While it is null, Watch and Print do nothing.
            store_ = &c.Project().Container().Resolve<Tamsel::StorageManager>();
        } catch (const std::exception&) {
            store_ = nullptr;  // a project without the game's installers: nothing to report
        }
        if (store_) {
            coinsBefore_ = store_->Currency();
            level_ = store_->CurrentLevel();
        }
    }
    void Watch(const nlohmann::json& line) {
        // The first result wins: once result_ is set, later lines are ignored, so another level
        // played in the same run does not overwrite it.
        if (!store_ || line["kind"] != "signal" || !result_.empty()) return;
        const auto& name = line["name"];
        if (name == "LevelStartSignal") {
            started_ = true;
            level_ = store_->CurrentLevel();  // the level that runs, as the game manager reports it
            if (const engine::Scene* active = engine::SceneManager::GetActiveScene()) scene_ = active->Name();
        } else if (name == "LevelCompleteSignal" || name == "LevelFailSignal") {
            result_ = name == "LevelCompleteSignal" ? "complete" : "failed";
            // Time and frame come from the trace line, so frames played after the level ended are
            // not counted. Print falls back to the current clock when there is no result.
            endTime_ = line["time"].get<double>();
            endFrame_ = line["frame"].get<long long>();
        }
    }
    void Print() const {
        if (!store_) return;
        const std::string result = !result_.empty() ? result_ : started_ ? "still running" : "not started";
        const double time = result_.empty() ? engine::Time::GameTime() : endTime_;
        const long long frames = result_.empty() ? engine::Time::FrameCount() : endFrame_;
        const int coins = store_->Currency();
        std::printf("Summary\n");
        // A scene called "3" that runs level 3 is not named twice; if it runs level 12, both are
        // shown, as the two numbers differ.
        if (!scene_.empty() && scene_ != std::to_string(level_))
            std::printf("  level:         %d (scene \"%s\")\n", level_, scene_.c_str());
        else
            std::printf("  level:         %d\n", level_);
        std::printf("  result:        %s\n", result.c_str());
        std::printf("  time:          %.2f s (%lld frames)\n", time, frames);
        std::printf("  ghosts caught: %d of %d\n", store_->CurrentEntity(), store_->TotalEntities());
        std::printf("  score:         %d\n", store_->CurrentScore());
        std::printf("  coins:         %d (%+d this run)\n", coins, coins - coinsBefore_);
        std::fflush(stdout);
    }

  private:
    Tamsel::StorageManager* store_ = nullptr;
    std::string result_;
    std::string scene_;
    bool started_ = false;
    int level_ = 0;
    double endTime_ = 0.0;
    long long endFrame_ = 0;
    int coinsBefore_ = 0;
};
}  // namespace

int RunHeadless(const RunOptions& o) {
    return RunWith(o, nullptr);
}

int RunWith(const RunOptions& o, FrameHost* host) {
    // Paths are set before the build list is read, since that list lies in the assets folder. An
    // empty option leaves the engine's own choice of folder in place.
    if (!o.dataDir.empty()) engine::Paths::SetPersistentDataPath(o.dataDir);
    if (!o.assetsDir.empty()) engine::Paths::SetAssetsPath(o.assetsDir);
    engine::Random::InitState(o.seed);
    engine::Console::SetEcho(!o.quiet);

    std::unique_ptr<engine::ScriptedInput> script;
    try {
        engine::BuildList::Reload();
        if (!o.inputScript.empty()) script = engine::ScriptedInput::Load(o.inputScript);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: %s\n", e.what());
        return kBadArguments;
    }
    if (!o.traceFile.empty() && !engine::Trace::OpenFile(o.traceFile)) {
        std::fprintf(stderr, "wispfall: cannot write the trace file %s\n", o.traceFile.c_str());
        return kBadArguments;
    }
    // The run watches the trace for --until and --print-trace, so keep lines in memory too.
    const bool watch = !o.until.empty() || o.printTrace || o.summary;
    // Capture stays off when nothing reads the lines, because drain clears them only when watch is
    // true and they would otherwise pile up.
    engine::Trace::SetCapture(watch);
    engine::Trace::ClearLines();  // nothing of an earlier run in this process may match --until

    RegisterComponents();
    // Input scripts press debug options by page, category and name, as a designer would.
    engine::ScriptCommands::SetDebugHandler(&player::DebugPanel::Press);
    // Declared before the container, so on every return below the container is destroyed first,
    // while the engine still exists.
    engine::Engine eng;
    engine::PhysicsSystem::Install(eng);  // reads the layer collision list of the build file
    engine::Audio::Install(eng);          // the mixer's clock: delayed starts, ends, ducking
    eng.SetFrameStep(o.step);
    if (host)
        eng.SetInputSource(host->Input(std::move(script)));
    else if (script)
        eng.SetInputSource(std::move(script));
    // Work handed back from other threads, and reactive timers, run with the tweens.
    eng.AddHook(engine::FrameStage::Animate, [] {
        engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
    });
    eng.AddFocusListener([](bool focused) { engine::rx::AppEvents::PushFocus(focused); });
    eng.AddPauseListener([](bool paused) { engine::rx::AppEvents::PushPause(paused); });
    eng.AddQuitListener([] { engine::rx::AppEvents::PushQuit(); });
    std::unique_ptr<engine::ContainerRuntime> container;
    try {
        container = std::make_unique<engine::ContainerRuntime>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: %s\n", e.what());
        return kLoadFailed;
    }

    std::string scene = o.scene;
    // Text made only of digits is a build index, never a name: "--scene 3" loads the entry at
    // index 3 even if some scene is called "3". Empty text means index 0.
    if (scene.empty() || std::all_of(scene.begin(), scene.end(), ::isdigit)) {
        int index = 0;
        if (!scene.empty()) {
            // from_chars reports a number too large for int, such as 99999999999, through ec
            // instead of throwing; that counts as a bad argument.
            const auto [end, ec] = std::from_chars(scene.data(), scene.data() + scene.size(), index);
            if (ec != std::errc() || end != scene.data() + scene.size()) {
                std::fprintf(stderr, "wispfall: --scene %s: not a build index of %s\n", scene.c_str(),
                             (engine::Paths::AssetsPath() / "build.json").c_str());
                return kBadArguments;
            }
        }
        auto name = engine::BuildList::NameAt(index);
        if (!name) {
            std::fprintf(stderr, "wispfall: no scene at build index %d in %s\n", index,
                         (engine::Paths::AssetsPath() / "build.json").c_str());
            return kLoadFailed;
        }
        scene = *name;
    }
    // The failure is kept outside the engine object, so one left by an earlier run in this process
    // would otherwise stop this run at once.
    engine::SceneManager::ClearLoadFailure();
    try {
        engine::SceneManager::LoadNow(scene);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: %s\n", e.what());
        return kLoadFailed;
    }
    // A scene the running game asks for later is refused the same way; the run stops there
    // rather than play on without the level (or its UI) it needed.
    const auto loadFailed = [] {
        const std::string& failure = engine::SceneManager::LoadFailure();
        if (failure.empty()) return false;
        std::fprintf(stderr, "wispfall: %s\n", failure.c_str());
        return true;
    };
    // A load can also record a failure without throwing, so this is tested besides the catch
    // above.
    if (loadFailed()) {
        container.reset();
        engine::Trace::Close();
        return kLoadFailed;
    }

    Summary summary;
    if (o.summary) summary.Begin(*container);
    std::size_t printed = 0;
    // Returns true once a line matches --until. The summary and the printout come first, so the
    // matching line reaches them too. A match skips the clearing below, but the frame loop then
    // ends and drain is not called again.
    auto drain = [&] {
        const auto& lines = engine::Trace::Lines();
        if (o.summary)
            for (const auto& l : lines) summary.Watch(l);
        if (o.printTrace)
            for (; printed < lines.size(); ++printed) std::cout << lines[printed].dump() << '\n';
        if (!o.until.empty()) {
            for (const auto& l : lines)
                if (Matches(l, o.until)) return true;
        }
        // printed counts within the current lines, so it must drop to 0 with them: left at 5 after
        // a clear, it would skip the first five lines of the next frame.
        if (watch) {
            engine::Trace::ClearLines();  // keep memory flat on long runs
            printed = 0;
        }
        return false;
    };

    int code = kOk;
    // An interactive window session with no stop option runs until the player closes it.
    const bool stopGiven = o.frames || o.seconds || !o.until.empty();
    // --frames 100 gives 100 whatever else is set. An interactive run without a stop gets
    // LLONG_MAX, in effect no limit. Other runs, those with only --seconds or --until included,
    // get maxFrames: 36000 frames of 1/60 s are 600 s of game time.
    const long long limit = o.frames ? *o.frames : (o.interactive && !stopGiven ? LLONG_MAX : o.maxFrames);
    const auto wallStart = std::chrono::steady_clock::now();
    // Loading may already have recorded lines. If one matches --until, the run ends here with no
    // frame stepped.
    bool seen = drain();
    long long frame = 0;
    for (; frame < limit && !seen && !eng.QuitRequested() && !(host && host->Done()); ++frame) {
        // Summed steps can land just short of the target. If sixty steps of 1/60 s add up to
        // 0.9999999, the margin still ends a --seconds 1 run there instead of adding a 61st frame.
        if (o.seconds && engine::Time::GameTime() + 1e-6 >= *o.seconds) break;
        if (!host) {
            eng.Step();
            seen = drain();
            if (loadFailed()) {
                code = kLoadFailed;
                break;
            }
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        eng.Step(host->NextStep());
        const double update = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seen = drain();
        // Tested before AfterStep, so the host does not draw a frame of a game whose scene failed
        // to load.
        if (loadFailed()) {
            code = kLoadFailed;
            break;
        }
        std::string error;
        if (!host->AfterStep(engine::Time::FrameCount(), update, error)) {
            std::fprintf(stderr, "wispfall: %s\n", error.c_str());
            code = kScreenshotFailed;
            break;
        }
    }
    // Skipped after a failure, so the first error keeps its exit code.
    if (host && code == kOk) {
        std::string error;
        if (!host->Finish(engine::Time::FrameCount(), error)) {
            std::fprintf(stderr, "wispfall: %s\n", error.c_str());
            code = kScreenshotFailed;
        }
    }
    // However the run ended, by a limit, a quit or a closed window, a missing --until event turns
    // success into kUntilNotSeen; an earlier failure code stays.
    if (code == kOk && !o.until.empty() && !seen) {
        std::fprintf(stderr, "wispfall: '%s' did not happen within %lld frames\n", o.until.c_str(), limit);
        code = kUntilNotSeen;
    }
    if (!o.quiet)
        std::fprintf(stderr, "wispfall: ran %lld frames, %.3f s of game time, %.3f s of wall time\n",
                     engine::Time::FrameCount(), engine::Time::GameTime(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    // The summary reads the progress store, so it is printed while the container still exists. The
    // trace closes last, so lines recorded during the teardown can still reach its file.
    if (o.summary) summary.Print();
    container.reset();
    engine::Trace::Close();
    return code;
}

}  // namespace wispfall
