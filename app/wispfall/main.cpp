// The `wispfall` command: plays the game. Options are described in docs/cli.md.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "run.hpp"
#ifdef WF_WITH_PLAYER
#include "player/screenshot.hpp"
#include "windowed.hpp"
#endif

int main(int argc, char** argv) {
    wispfall::RunOptions o;
    CLI::App app{"Wispfall: catch the ghosts, open the gate."};
    app.add_option("--scene", o.scene,
                   "Scene to start from, by name or build index (default: build index 0)");
    app.add_option("--frames", o.frames, "Stop after this many frames");
    app.add_option("--seconds", o.seconds, "Stop after this much game time (seconds)");
    app.add_option("--until", o.until, "Stop when a trace line with this name (or kind:name) appears");
    app.add_option("--max-frames", o.maxFrames, "Give up after this many frames (default 36000)");
    app.add_option("--data-dir", o.dataDir,
                   "Persistent data directory (default: $WISPFALL_DATA_DIR or ~/.local/share/wispfall)");
    app.add_option("--assets", o.assetsDir,
                   "Assets folder (default: $WISPFALL_ASSETS_DIR or the source tree's assets)");
    app.add_option("--seed", o.seed, "Seed of the shared random generator (default 0)");
    app.add_option("--input", o.inputScript, "Input script to play");
    app.add_option("--trace", o.traceFile, "Write the run trace (JSON lines) to this file");
    app.add_flag("--print-trace", o.printTrace, "Print the run trace to standard output");
    app.add_option("--step", o.step, "Seconds per frame (default 1/60)")->check(CLI::PositiveNumber);
    app.add_flag("--quiet", o.quiet, "Do not echo console lines to stderr");
    app.add_flag("--summary", o.summary,
                 "Print the level, result, time, ghosts caught, score and coins at the end");
    bool headless = false;
#ifdef WF_WITH_PLAYER
    app.add_flag("--headless", headless, "Run without a window even when a display is present");
    wispfall::WindowedOptions w;
    app.add_option("--screenshot", w.screenshot,
                   "Write a PNG of the window to this file (pattern: shot-%d.png)");
    app.add_option("--screenshot-frame", w.screenshotFrames,
                   "Frame(s) to capture, repeatable or a list like 10,20,30 (default: the last frame)");
    app.add_option("--screenshot-at", w.screenshotTimes,
                   "Wall-clock second(s) since the first frame to capture at, e.g. 3.0,6.0 (real-time runs)");
    app.add_flag("--debug-draw", w.debugDraw, "Draw the physics queries (rays and spheres)");
    app.add_flag("--stats", w.stats, "Show frame times and draw calls at the top of the window");
    app.add_flag("--no-pacing", w.noPacing, "Do not sleep to the target frame rate");
    app.add_flag("--debug-panel", w.debugPanel, "Open the debug panel from the first frame");
    app.add_option("--window-size", w.width, "Window width in window units (height follows 9:16)")
        ->check(CLI::Range(90, 4000));
    app.add_option("--font", w.font, "Regular TrueType font for UI text");
    app.add_option("--font-bold", w.fontBold, "Bold TrueType font for UI text");
#else
    app.add_flag("--headless", headless, "Run without a window (the only mode of this build)");
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : wispfall::kBadArguments;
    }
#ifdef WF_WITH_PLAYER
    try {
        (void)player::ParseTimeList(w.screenshotTimes);  // refused in every mode, window or not
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: --screenshot-at: %s\n", e.what());
        return wispfall::kBadArguments;
    }
    w.height = w.width * 16 / 9;
    w.fixedStep = app.count("--step") > 0;
    if (wispfall::WantWindow(headless)) return wispfall::RunWindowed(o, w);
    if (!w.screenshot.empty() || !w.screenshotTimes.empty()) {
        std::fprintf(
            stderr,
            "wispfall: --screenshot and --screenshot-at need a window (no display, or --headless given)\n");
        return wispfall::kBadArguments;
    }
#endif
    return wispfall::RunHeadless(o);
}
