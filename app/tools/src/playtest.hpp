#pragma once
// `wispfall-tools playtest`: a model of a first-time player, to measure how long a level takes
// someone who has never seen it. It sees only what the portrait screen shows below the HUD,
// remembers what it has seen (also across its retries), reacts a quarter of a second late,
// pushes the stick in one of eight directions, waits while a known cone covers its way, makes
// mistakes at seeded random, and retries after a loss. The figure is the time until its first
// win, failed attempts and the retry screens included.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace wispfall_tools {

struct PlaytestOptions {
    std::string scene;
    std::vector<std::uint32_t> seeds{1, 2, 3, 4, 5};
    double reaction = 0.25;        ///< seconds from seeing to the hand moving (one decision per reaction)
    double misstep = 0.07;         ///< chance per decision to push the stick 45 degrees off
    double overlook = 0.02;        ///< chance per decision to overlook the nearest cone for a second
    double firstLook = 1.5;        ///< seconds spent looking the level over before the first move
    double retryLook = 0.5;        ///< the same on a retry, the level already known
    double newSight = 0.75;        ///< a stop to read a ghost, key or door seen for the first time
    double patience = 5.0;         ///< seconds of waiting for a cone to pass before risking the way anyway
    double retrySeconds = 3.0;     ///< the lose screen read and RETRY pressed, and the start tap again
    double attemptSeconds = 90.0;  ///< an attempt going nowhere this long is restarted by hand
    double giveUpSeconds = 300.0;  ///< total time after which the run counts as not won
    int width = 540, height = 960;
};

struct PlaytestRun {
    std::uint32_t seed = 0;
    bool won = false;
    int attempts = 0;              ///< attempts played, the winning one included
    double seconds = 0.0;          ///< total time until the first win (or until giving up)
    std::vector<std::string> log;  ///< how each attempt ended, and where
};

struct PlaytestResult {
    std::vector<PlaytestRun> runs;
    double meanSeconds = 0.0;
    double meanAttempts = 0.0;
    int wins = 0;
};

/// Plays the scene once per seed; throws when it cannot be loaded.
PlaytestResult Playtest(const PlaytestOptions& options);

/// The command: one line per seed and a summary line per scene; exit code 1 when a scene
/// cannot be played or a run never wins.
int PlaytestCommand(const std::vector<std::string>& scenes, const PlaytestOptions& base, bool verbose,
                    std::ostream& out, std::ostream& err);

}  // namespace wispfall_tools
