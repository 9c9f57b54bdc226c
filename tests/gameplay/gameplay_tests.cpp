#include "game_fixture.hpp"
