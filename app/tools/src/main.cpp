// wispfall-tools: command-line front of the designer commands.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "engine/paths.hpp"
#include "update_total_levels.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Wispfall designer tools"};
    app.require_subcommand(1);

    std::string assets;
    auto* update = app.add_subcommand(
        "update-total-levels",
        "Set totalLevels and loadLevelsAutomatically in Settings/GameConfig.json from build.json");
    update->add_option("--assets", assets, "Assets folder (default: the game's assets folder)");

    CLI11_PARSE(app, argc, argv);

    if (*update) {
        const auto dir = assets.empty() ? engine::Paths::AssetsPath() : std::filesystem::path(assets);
        return wispfall_tools::UpdateTotalLevels(dir, std::cout, std::cerr);
    }
    return 1;
}
