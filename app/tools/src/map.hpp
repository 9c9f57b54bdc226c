#pragma once
// `wispfall-tools map`: a top-down picture of a level, optionally with the path of a run.
#include <filesystem>
#include <ostream>
#include <string>

namespace wispfall_tools {

struct MapOptions {
    std::string scene;
    std::filesystem::path output;
    std::filesystem::path script;  ///< input script whose headless run is drawn (optional)
    int pixelsPerMetre = 16;
};

/// Writes the picture; returns 0, or 1 with a message on `err` naming the file and the fault.
int DrawMap(const MapOptions& options, std::ostream& out, std::ostream& err);

}  // namespace wispfall_tools
