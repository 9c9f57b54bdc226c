// wispfall-tools: command-line front of the designer commands.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "engine/paths.hpp"
#include "make_sounds.hpp"
#include "update_total_levels.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Wispfall designer tools"};
    app.require_subcommand(1);

    std::string assets;
    auto* update = app.add_subcommand(
        "update-total-levels",
        "Set totalLevels and loadLevelsAutomatically in Settings/GameConfig.json from build.json");
    update->add_option("--assets", assets, "Assets folder (default: the game's assets folder)");

    std::string soundsAssets, only;
    auto* sounds = app.add_subcommand(
        "make-sounds", "Render the sounds listed in Audio/sounds.json into Ogg Vorbis files beside it");
    sounds->add_option("--assets", soundsAssets, "Assets folder (default: the game's assets folder)");
    sounds->add_option("--only", only, "Render only this sound (its name in the list, e.g. Sfx/Coin)");

    CLI11_PARSE(app, argc, argv);

    if (*sounds) {
        const auto dir =
            soundsAssets.empty() ? engine::Paths::AssetsPath() : std::filesystem::path(soundsAssets);
        return wispfall_tools::MakeSounds(dir, only, std::cout, std::cerr);
    }

    if (*update) {
        const auto dir = assets.empty() ? engine::Paths::AssetsPath() : std::filesystem::path(assets);
        return wispfall_tools::UpdateTotalLevels(dir, std::cout, std::cerr);
    }
    return 1;
}
