// SDL key codes to the engine's keys.
#include <SDL.h>

#include "player/player.hpp"

namespace player {

engine::Key KeyFromSdl(int k) {
    // Letters and digits map by offset, which relies on engine::Key using the ASCII codes of
    // capitals and digits: SDLK_c gives 'A' + 2, 'C'.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<engine::Key>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<engine::Key>('0' + (k - SDLK_0));
    // Needs F1 to F12 to be consecutive in engine::Key too.
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<engine::Key>(static_cast<int>(engine::Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return engine::Key::Space;
        case SDLK_ESCAPE:
            return engine::Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return engine::Key::Return;
        case SDLK_TAB:
            return engine::Key::Tab;
        case SDLK_BACKQUOTE:
            return engine::Key::Backquote;
        // Keys without a mapping become None rather than an error.
        default:
            return engine::Key::None;
    }
}

}  // namespace player
