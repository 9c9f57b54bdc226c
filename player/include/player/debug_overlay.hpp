#pragma once
// The in-game debug panel drawn with Dear ImGui: one tab per registered options container
// (player::DebugPanel), its categories as sections, buttons and read-only values, and a
// "Frame" section with the update and render times and the draw calls.
union SDL_Event;
struct SDL_Window;

namespace player {

struct FrameFigures {
    double updateMs = 0.0;
    double renderMs = 0.0;
    int drawCalls = 0;
    int batches = 0;
    int fps = 60;
};

class DebugOverlay {
  public:
    /// Sets up ImGui for the window and its current GL context.
    DebugOverlay(SDL_Window* window, void* glContext);
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    /// Hands an event to ImGui; true when ImGui keeps it (the pointer is over the panel).
    bool Event(const SDL_Event& event);
    /// Draws the panel when DebugPanel::Visible().
    void Draw(const FrameFigures& figures);
};

}  // namespace player
