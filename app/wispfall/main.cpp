// The `wispfall` command: plays the game. Options are described in docs/cli.md.
#include <CLI/CLI.hpp>

#include "run.hpp"

int main(int argc, char** argv) {
    wispfall::RunOptions o;
    CLI::App app{"Wispfall: catch the ghosts, open the gate."};
    app.add_option("--scene", o.scene, "Scene to start from, by name or build index (default: build index 0)");
    app.add_option("--frames", o.frames, "Stop after this many frames");
    app.add_option("--seconds", o.seconds, "Stop after this much game time (seconds)");
    app.add_option("--until", o.until, "Stop when a trace line with this name (or kind:name) appears");
    app.add_option("--max-frames", o.maxFrames, "Give up after this many frames (default 36000)");
    app.add_option("--data-dir", o.dataDir, "Persistent data directory (default: $WISPFALL_DATA_DIR or ~/.local/share/wispfall)");
    app.add_option("--assets", o.assetsDir, "Assets folder (default: $WISPFALL_ASSETS_DIR or the source tree's assets)");
    app.add_option("--seed", o.seed, "Seed of the shared random generator (default 0)");
    app.add_option("--input", o.inputScript, "Input script to play");
    app.add_option("--trace", o.traceFile, "Write the run trace (JSON lines) to this file");
    app.add_flag("--print-trace", o.printTrace, "Print the run trace to standard output");
    app.add_option("--step", o.step, "Seconds per frame (default 1/60)")->check(CLI::PositiveNumber);
    app.add_flag("--quiet", o.quiet, "Do not echo console lines to stderr");
    bool headless = false;
    app.add_flag("--headless", headless, "Run without a window (the only mode of this build)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : wispfall::kBadArguments;
    }
    return wispfall::RunHeadless(o);
}
