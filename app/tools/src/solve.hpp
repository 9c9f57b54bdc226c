#pragma once
// `wispfall-tools solve`: a bot that finds a winning input script for a level by searching
// over joystick directions in short segments on the deterministic headless game.
#include <filesystem>
#include <ostream>
#include <string>

namespace wispfall_tools {

struct SolveOptions {
    std::string scene;
    std::filesystem::path output;  ///< where the winning script goes (empty: not written)
    long long budget = 20000;      ///< most rollouts before giving up
    double timeLimit = 300.0;      ///< most wall seconds before giving up
    int segmentFrames = 15;        ///< frames one joystick choice is held
    int maxSeconds = 90;           ///< game seconds a run may last
};

struct SolveResult {
    bool solved = false;
    long long rollouts = 0;    ///< segments simulated
    long long expansions = 0;  ///< states branched from
    long long framesSimulated = 0;
    double wallSeconds = 0.0;
    long long scriptFrames = 0;  ///< length of the winning run (frames to the finish)
    bool verified = false;       ///< the written script, replayed from scratch, wins
};

SolveResult Solve(const SolveOptions& options, std::ostream& log);

/// Plays an input script headless from a fresh start; true when the level completes (and no
/// failure came first). `frames` gets the frame of completion or failure.
bool PlayToWin(const std::string& scene, const std::string& scriptText, long long maxFrames,
               long long& frames);

}  // namespace wispfall_tools
