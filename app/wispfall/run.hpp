#pragma once
// One run of the game: which scene, how long, with what input, seed and trace.
#include <cstdint>
#include <optional>
#include <string>

namespace wispfall {

struct RunOptions {
    std::string scene;                 // name or build index; empty = build index 0
    std::optional<long long> frames;   // stop after this many frames
    std::optional<double> seconds;     // or after this much game time
    std::string until;                 // or when a trace line with this name (or "kind:name") appears
    long long maxFrames = 36000;       // cap for --until and for runs with no stop given
    std::string dataDir;
    std::string assetsDir;
    std::uint32_t seed = 0;
    std::string inputScript;
    std::string traceFile;
    bool printTrace = false;
    float step = 1.0f / 60.0f;
    bool quiet = false;
};

enum ExitCode : int {
    kOk = 0,             // the run ended as asked
    kBadArguments = 1,   // bad options, input script or build list
    kLoadFailed = 2,     // the starting scene could not be loaded
    kUntilNotSeen = 3,   // --until event did not happen within --max-frames
};

/// Registers every component type the game's scenes may name.
void RegisterComponents();
/// Runs headless as asked; returns an ExitCode.
int RunHeadless(const RunOptions& options);

}  // namespace wispfall
