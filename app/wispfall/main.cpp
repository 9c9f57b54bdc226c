// The `wispfall` command: plays the game. Options are described in docs/cli.md.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <string>

#include "run.hpp"
#if defined(WF_WITH_PLAYER) || defined(WF_WINDOW_EXEC)
#define WF_WINDOW_OPTIONS 1
#include "player/screenshot.hpp"
#include "windowed.hpp"
#endif
#ifdef WF_WINDOW_EXEC
#include "window_exec.hpp"
#endif

namespace {
// A number option that must be finite and within [low, high]: CLI11's own range checks let
// "nan" through, and a frame step of 1e8 seconds would make one frame run for hours.
CLI::Validator FiniteIn(double low, double high, bool lowOpen) {
    // The limits are captured by value because the validator outlives this call. CLI11 reads an
    // empty result as acceptance and any other text as the error message.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0.0;
            try {
                std::size_t used = 0;
                // stod stops at the first character it cannot use, so "1.5x" yields 1.5 with used
                // = 3 against a length of 4 and is refused below. Text without a number, or with
                // one too large for a double, throws and ends in the catch.
                value = std::stod(text, &used);
                if (used != text.size()) return "not a number: " + text;
            } catch (const std::exception&) {
                return "not a number: " + text;
            }
            // NaN compares false with both limits, so only isfinite stops it. With lowOpen the
            // lower limit itself is refused: --step 0 fails and --step 1 passes, while --seconds
            // 0, checked without lowOpen, is allowed.
            if (!std::isfinite(value) || value > high || (lowOpen ? value <= low : value < low))
                return "must be a number " + std::string(lowOpen ? "above " : "from ") +
                       CLI::detail::to_string(low) + " up to " + CLI::detail::to_string(high) + ", got " +
                       text;
            return {};
        },
        "NUMBER");
}
}  // namespace

int main(int argc, char** argv) {
    // The options write straight into these fields, so one that is left out keeps its default from
    // RunOptions. frames and seconds stay empty when not given, which lets RunWith tell "--frames
    // 0" from no --frames.
    wispfall::RunOptions o;
    CLI::App app{"Wispfall: catch the ghosts, open the gate."};
    app.add_option("--scene", o.scene,
                   "Scene to start from, by name or build index (default: build index 0)");
    app.add_option("--frames", o.frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", o.seconds, "Stop after this much game time (seconds)")
        ->check(FiniteIn(0.0, 1e9, false));
    app.add_option("--until", o.until, "Stop when a trace line with this name (or kind:name) appears");
    app.add_option("--max-frames", o.maxFrames, "Give up after this many frames (default 36000)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--data-dir", o.dataDir,
                   "Persistent data directory (default: $WISPFALL_DATA_DIR or ~/.local/share/wispfall)");
    app.add_option("--assets", o.assetsDir,
                   "Assets folder (default: $WISPFALL_ASSETS_DIR or the source tree's assets)");
    app.add_option("--seed", o.seed, "Seed of the shared random generator (default 0)");
    app.add_option("--input", o.inputScript, "Input script to play");
    app.add_option("--trace", o.traceFile, "Write the run trace (JSON lines) to this file");
    app.add_flag("--print-trace", o.printTrace, "Print the run trace to standard output");
    app.add_option("--step", o.step, "Seconds per frame, above 0 up to 1 (default 1/60)")
        ->check(FiniteIn(0.0, wispfall::kMaxFrameStep, true));
    app.add_flag("--quiet", o.quiet, "Do not echo console lines to stderr");
    app.add_flag("--summary", o.summary,
                 "Print the level, result, time, ghosts caught, score and coins at the end");
    bool headless = false;
#ifdef WF_WINDOW_OPTIONS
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
        // exit prints the help or the error text and returns 0 for --help. Other CLI11 codes are
        // folded into kBadArguments so that they cannot be mistaken for the exit codes of a run.
        return app.exit(e) == 0 ? 0 : wispfall::kBadArguments;
    }
#ifdef WF_WINDOW_OPTIONS
    try {
        (void)player::ParseTimeList(w.screenshotTimes);  // refused in every mode, window or not
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wispfall: --screenshot-at: %s\n", e.what());
        return wispfall::kBadArguments;
    }
    // Multiplying first keeps the whole-number result close to 9:16: a width of 100 gives 1600 / 9
    // = 177, while 16 / 9 on its own would round down to 1.
    w.height = w.width * 16 / 9;
    // Asks whether --step was typed, not what it holds: a typed value equal to the default still
    // switches a window run from clock time to fixed steps.
    w.fixedStep = app.count("--step") > 0;
#ifdef WF_WINDOW_EXEC
    // The raw arguments are handed on because the window command parses them again itself; o and w
    // serve the fallback when it cannot be started.
    if (wispfall::WantWindow(headless)) return wispfall::RunWindowed(argc, argv, o, w);
#else
    if (wispfall::WantWindow(headless)) return wispfall::RunWindowed(o, w);
#endif
    // Reached only when no window is wanted. No picture could be taken, so the run is refused
    // instead of ending in success without a file.
    if (!w.screenshot.empty() || !w.screenshotTimes.empty()) {
        std::fprintf(
            stderr,
            "wispfall: --screenshot and --screenshot-at need a window (no display, or --headless given)\n");
        return wispfall::kBadArguments;
    }
#endif
    return wispfall::RunHeadless(o);
}
