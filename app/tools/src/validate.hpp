#pragma once
// `wispfall-tools validate`: static checks of level scenes before anyone plays them.
#include <ostream>
#include <string>
#include <vector>

#include "level_model.hpp"

namespace wispfall_tools {

struct LevelCounts {
    int ghosts = 0, keys = 0, doors = 0, gems = 0, stages = 0;
};

/// The problems of one level, each "file: object 'path': what is wrong" (or "file: what").
std::vector<std::string> CheckLevel(const LevelModel& level, LevelCounts* counts = nullptr);

/// Names of the level scenes of the build (scenes named by a number), in level order.
std::vector<std::string> LevelScenes();

/// Loads and checks each scene (all level scenes when empty); prints one line per level and
/// every problem. Returns 0 when every level passes, 1 otherwise.
int Validate(const std::vector<std::string>& scenes, std::ostream& out, std::ostream& err);

}  // namespace wispfall_tools
