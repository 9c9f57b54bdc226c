#pragma once
// State of the level in play, held by the level manager.
#include <cstdint>

namespace Tamsel {

enum class GameState : std::int32_t {
    WaitingToStart = 0,
    Running = 1,
    Complete = 2,
    Fail = 3,
};

}  // namespace Tamsel
