#pragma once
// One run of the game: which scene, how long, with what input, seed and trace.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/input.hpp"

namespace wispfall {

struct RunOptions {
    std::string scene;                // name or build index; empty = build index 0
    std::optional<long long> frames;  // stop after this many frames
    std::optional<double> seconds;    // or after this much game time
    std::string until;                // or when a trace line with this name (or "kind:name") appears
    long long maxFrames = 36000;      // cap for --until and for runs with no stop given
    // A window session a person plays: with no stop option it ends only when the window is
    // closed or the game quits; maxFrames does not apply.
    bool interactive = false;
    std::string dataDir;
    std::string assetsDir;
    std::uint32_t seed = 0;
    std::string inputScript;
    std::string traceFile;
    bool printTrace = false;
    float step = 1.0f / 60.0f;
    bool quiet = false;
    bool summary = false;  // print a few readable lines about the level at the end
};

/// Longest frame step a run accepts, in seconds.
inline constexpr double kMaxFrameStep = 1.0;

enum ExitCode : int {
    kOk = 0,                // the run ended as asked
    kBadArguments = 1,      // bad options, input script or build list
    kLoadFailed = 2,        // a scene (the starting one, or one the running game asked for), the project
                            // settings or an installer could not be loaded
    kUntilNotSeen = 3,      // --until event did not happen within --max-frames
    kScreenshotFailed = 4,  // a screenshot could not be written
};

/// What a window adds around the frames of a run (the windowed player). Headless runs have
/// none, so this library never touches a window.
class FrameHost {
  public:
    virtual ~FrameHost() = default;
    /// The input source of the run, given the input script (null when there is none).
    virtual std::unique_ptr<engine::InputSource> Input(std::unique_ptr<engine::InputSource> script) = 0;
    /// Seconds the next frame advances; 0 or less for the run's frame step.
    virtual float NextStep() = 0;
    /// Called after each frame's engine step (which took `updateSeconds`); false stops the
    /// run with `error`.
    virtual bool AfterStep(long long frame, double updateSeconds, std::string& error) = 0;
    /// Called once after the last frame; false reports `error`.
    virtual bool Finish(long long frame, std::string& error) = 0;
    /// True when the host has done what it was asked (its last timed screenshot is taken):
    /// the run then ends as if a stop option had been met.
    virtual bool Done() const { return false; }
};

/// Registers every component type the game's scenes may name.
void RegisterComponents();
/// Runs headless as asked; returns an ExitCode.
int RunHeadless(const RunOptions& options);
/// Runs with a host around each frame (null: headless); returns an ExitCode.
int RunWith(const RunOptions& options, FrameHost* host);

}  // namespace wispfall
