// wispfall-tools: command-line front of the designer commands.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "engine/paths.hpp"
#include "framing.hpp"
#include "make_sounds.hpp"
#include "map.hpp"
#include "playtest.hpp"
#include "solve.hpp"
#include "update_total_levels.hpp"
#include "validate.hpp"

// Declares every subcommand with its options, parses once, then runs the chosen command and
// returns its exit code. CLI11 writes through references into these locals, so they must stay
// alive until parsing is done, and their values are final only after it.
int main(int argc, char** argv) {
    CLI::App app{"Wispfall designer tools"};
    // Exactly one subcommand must be given; anything else ends in a parse error before a command
    // runs.
    app.require_subcommand(1);

    std::string assets;
    app.add_option("--assets", assets, "Assets folder (default: the game's assets folder)");
    auto* update = app.add_subcommand(
        "update-total-levels",
        "Set totalLevels and loadLevelsAutomatically in Settings/GameConfig.json from build.json");
    // Bound to the same variable as the global option, so the folder may be given before or after
    // the subcommand's name.
    update->add_option("--assets", assets, "Assets folder (default: the game's assets folder)");

    std::string soundsAssets, only;
    auto* sounds = app.add_subcommand(
        "make-sounds", "Render the sounds listed in Audio/sounds.json into Ogg Vorbis files beside it");
    // Has its own variable, unlike the one above: a folder given here redirects only the sounds
    // and leaves the engine's assets path alone.
    sounds->add_option("--assets", soundsAssets, "Assets folder (default: the game's assets folder)");
    sounds->add_option("--only", only, "Render only this sound (its name in the list, e.g. Sfx/Coin)");
    std::vector<std::string> scenes;
    auto* validate =
        app.add_subcommand("validate", "Check level scenes before playing them (default: every level)");
    // Not required: an empty list is passed on to Validate as it is.
    validate->add_option("scenes", scenes, "Scene names of the build, or scene files");

    wispfall_tools::MapOptions map;
    std::string mapOut, mapScript;
    auto* mapCmd = app.add_subcommand("map", "Draw a top-down picture of a level");
    mapCmd->add_option("scene", map.scene, "Scene name or file")->required();
    mapCmd->add_option("-o,--output", mapOut, "PNG file to write")->required();
    mapCmd->add_option("--input", mapScript, "Input script whose headless run is drawn over the map");
    // The checks run during parsing, so a value out of range is refused before any scene is
    // loaded. Both ends of the range are allowed. Options that are not given keep the defaults of
    // the struct.
    mapCmd->add_option("--scale", map.pixelsPerMetre, "Pixels per metre (default 16)")
        ->check(CLI::Range(2, 64));

    wispfall_tools::SolveOptions solve;
    std::string solveOut;
    auto* solveCmd = app.add_subcommand("solve", "Search for a winning input script of a level");
    solveCmd->add_option("scene", solve.scene, "Scene name or file")->required();
    solveCmd->add_option("-o,--output", solveOut, "Where to write the winning script");
    solveCmd->add_option("--budget", solve.budget, "Most rollouts before giving up (default 20000)")
        ->check(CLI::PositiveNumber);
    solveCmd->add_option("--time-limit", solve.timeLimit, "Most wall-clock seconds (default 300)")
        ->check(CLI::PositiveNumber);
    solveCmd->add_option("--max-seconds", solve.maxSeconds, "Longest run in game seconds (default 90)")
        ->check(CLI::Range(5, 600));

    // Sizes given on the command line replace both defaults rather than adding to them.
    std::vector<std::string> framingScenes, framingSizes{"540x960", "1080x1920"};
    float lookahead = 18.0f;
    auto* framingCmd = app.add_subcommand(
        "framing", "Play levels' winning scripts and check the route ahead shows below the HUD band");
    framingCmd->add_option("scenes", framingScenes, "Level numbers (their winning scripts in input/)")
        ->required();
    framingCmd->add_option("--size", framingSizes,
                           "Portrait screen sizes WIDTHxHEIGHT (default 540x960 1080x1920)");
    framingCmd->add_option("--lookahead", lookahead, "Metres ahead of the player that must show (default 18)")
        ->check(CLI::Range(1.0f, 100.0f));

    std::vector<std::string> playScenes;
    wispfall_tools::PlaytestOptions play;
    auto* playCmd = app.add_subcommand("playtest", "Time a model of a first-time player on levels");
    playCmd->add_option("scenes", playScenes, "Scene names of the build, or scene files")->required();
    playCmd->add_option("--seeds", play.seeds,
                        "Seeds of the player's mistakes, one run each (default 1 2 3 4 5)");
    // A probability, so 0 and 1 are both valid.
    playCmd->add_option("--misstep", play.misstep, "Chance per decision of a stick pushed 45 degrees off")
        ->check(CLI::Range(0.0, 1.0));

    bool playVerbose = false;
    playCmd->add_flag("-v,--verbose", playVerbose, "Print how each attempt ended");

    // Returns from main on a parse error and also after printing help, so nothing below runs in
    // those cases.
    CLI11_PARSE(app, argc, argv);
    // Must come before the commands, since the code below reads AssetsPath as its fallback. An
    // empty value leaves the engine's own default in place.
    if (!assets.empty()) engine::Paths::SetAssetsPath(assets);

    if (*sounds) {
        // A folder given after the subcommand wins over the global one: "--assets A make-sounds
        // --assets B" renders in B, and without the second option it renders in A.
        const auto dir =
            soundsAssets.empty() ? engine::Paths::AssetsPath() : std::filesystem::path(soundsAssets);
        return wispfall_tools::MakeSounds(dir, only, std::cout, std::cerr);
    }

    if (*update) {
        const auto dir = assets.empty() ? engine::Paths::AssetsPath() : std::filesystem::path(assets);
        return wispfall_tools::UpdateTotalLevels(dir, std::cout, std::cerr);
    }
    if (*validate) return wispfall_tools::Validate(scenes, std::cout, std::cerr);
    if (*mapCmd) {
        // The strings are copied over only now because parsing fills them; an option that was not
        // given arrives as an empty string.
        map.output = mapOut;
        map.script = mapScript;
        return wispfall_tools::DrawMap(map, std::cout, std::cerr);
    }
    if (*framingCmd)
        return wispfall_tools::Framing(framingScenes, framingSizes, lookahead, std::cout, std::cerr);
    if (*playCmd) return wispfall_tools::PlaytestCommand(playScenes, play, playVerbose, std::cout, std::cerr);
    // Succeeds only when a script was found and also verified, so a calling script sees 1 both for
    // a search that gave up and for a win that did not verify. The rollout count is printed either
    // way.
    if (*solveCmd) {
        solve.output = solveOut;
        const auto r = wispfall_tools::Solve(solve, std::cout);
        std::cout << "rollouts: " << r.rollouts << '\n';
        return r.solved && r.verified ? 0 : 1;
    }
    // Since one subcommand is required and each has its branch above, this only gives the function
    // a failing result should a new command be added without one.
    return 1;
}
