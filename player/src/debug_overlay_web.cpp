// The web build has no Dear ImGui (Debian packages it for the desktop only), so the debug
// panel's drawing is left out there; its option registry and toggle still work.
#include "player/debug_overlay.hpp"

namespace player {

DebugOverlay::DebugOverlay(SDL_Window*, void*) {}
DebugOverlay::~DebugOverlay() = default;
bool DebugOverlay::Event(const SDL_Event&) {
    return false;
}
void DebugOverlay::Draw(const FrameFigures&) {}

}  // namespace player
