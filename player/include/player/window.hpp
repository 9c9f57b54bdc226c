#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context (functions through libepoxy).
// Portrait 540x960 by default, resizable and high-DPI aware: the drawable (in pixels) can be
// larger than the window (in window units); the renderer and the engine's screen size use
// the drawable.
#include <glm/vec2.hpp>
#include <memory>
#include <string>

struct SDL_Window;

namespace player {

struct WindowOptions {
    int width = 540;  // window units
    int height = 960;
    std::string title = "Wispfall";
    bool hidden = false;  // no visible window (offscreen runs)
};

class Window {
  public:
    /// True when a display is configured (DISPLAY or WAYLAND_DISPLAY set); says nothing of
    /// whether it can be opened.
    static bool DisplayConfigured();
    /// Initialises SDL video and opens the window and context; null with `error` set when any
    /// step fails (SDL is shut down again then).
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Drawable size in pixels.
    glm::ivec2 DrawableSize() const;
    /// Window size in window units.
    glm::ivec2 WindowSize() const;
    /// Shows the frame drawn since the last Swap.
    void Swap();
    SDL_Window* Handle() const { return window_; }
    void* Context() const { return context_; }
    /// The GL renderer string ("llvmpipe (LLVM ...)" under Mesa's software renderer).
    std::string RendererName() const;

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace player
