#pragma once
// The windowed player: owns the window, the renderers, the debug panel and the pacing, and
// gives the engine an input source that reads the window. The run loop (app/wispfall) calls,
// per frame: engine step, Render(frame), then Present() which takes screenshots, swaps and
// sleeps to the target frame rate.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "player/draw_data.hpp"
#include "player/frame_pacer.hpp"
#include "player/screenshot.hpp"
#include "player/ui_renderer.hpp"
#include "player/window.hpp"

namespace engine::physics {
class DebugDraw;
}

namespace player {

struct PlayerOptions {
    WindowOptions window;
    ScreenshotPlan screenshots;
    bool debugDraw = false;  // draw the physics queries (rays, spheres)
    bool stats = false;      // frame times and draw calls as a text line at the top
    bool pace = true;        // sleep to the target frame rate
    std::string font;        // regular / bold TrueType files (empty: configured defaults)
    std::string fontBold;
};

class SceneCollector;
class SceneRenderer;
class DebugOverlay;

class Player {
  public:
    using UiSource = std::function<void(std::vector<UiQuad>&, const FontAtlas&)>;

    /// Opens the window and sets everything up; null with `error` when the window, the GL
    /// context or a shader cannot be made.
    static std::unique_ptr<Player> Open(const PlayerOptions& options, std::string& error);
    ~Player();

    /// The engine's input source: the window's pointer, keys and window events; with a
    /// `script`, the script drives the game (its positions scaled from 1080x1920 to the
    /// drawable) and the window only adds closing and the panel toggle.
    std::unique_ptr<engine::InputSource> MakeInput(std::unique_ptr<engine::InputSource> script);

    /// Draws the game's current state.
    void Render();
    /// Takes the screenshots due at `frame`, shows the frame and waits for the next frame's
    /// start. False with `error` when a screenshot could not be written.
    bool Present(long long frame, std::string& error);
    /// Writes the end-of-run screenshot when no frames were given (the last frame drawn).
    bool FinishScreenshots(long long frame, std::string& error);

    /// Records how long the engine step of this frame took.
    void RecordUpdate(double seconds) { pacer_.RecordUpdate(seconds); }
    /// Marks the start of a frame; returns its real-time step: the wall time since the
    /// previous frame started (capped for stalls), `firstStep` for the first frame.
    double BeginFrame(double firstStep);
    /// Wall-clock seconds from the start of the first frame to the start of this one.
    double WallSeconds() const { return clock_.SinceFirst(); }
    /// True once every wall-clock screenshot has been taken (false when none were asked for).
    bool TimedShotsDone() const { return options_.screenshots.TimedDone(); }

    /// Replaces the placeholder scene with the render module's draws.
    void SetSceneSource(std::function<bool(SceneFrame&)> source);
    /// Adds the UI: called each frame to append quads in draw order.
    void SetUiSource(UiSource source) { ui_ = std::move(source); }
    /// The physics query recorder to draw with --debug-draw.
    void SetPhysicsDebug(const engine::physics::DebugDraw* debug);

    /// Draw calls of the last frame (scene + UI; the debug panel not counted).
    int DrawCalls() const { return drawCalls_; }
    const FramePacer& Pacer() const { return pacer_; }
    Window& GetWindow() { return *window_; }
    const FontAtlas& Fonts() const { return *fonts_; }

  private:
    Player() = default;
    bool FromRenderList(SceneFrame& frame);
    void FromUiList(std::vector<UiQuad>& quads);
    // World sprites (markers over heads, progress rings) as screen quads under the UI.
    void FromWorldSprites(std::vector<UiQuad>& quads, glm::ivec2 drawable);
    bool Capture(const std::string& file, std::string& error);
    friend class WindowInput;

    PlayerOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<FontAtlas> fonts_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> uiRenderer_;
    std::unique_ptr<SceneCollector> collector_;
    std::unique_ptr<DebugOverlay> overlay_;
    SceneFrame frame_;
    std::vector<UiQuad> quads_;
    std::vector<std::uint8_t> pixels_;
    UiSource ui_;
    struct EngineLists;
    std::unique_ptr<EngineLists> lists_;
    std::vector<int> primitiveMeshes_;  // engine primitive type -> uploaded mesh id (-1: not yet)
    FramePacer pacer_;
    int drawCalls_ = 0;
    int batches_ = 0;
    bool anyDrawn_ = false;
    FrameClock clock_;
};

/// SDL key code to the engine's key (Key::None for keys the game does not read).
engine::Key KeyFromSdl(int sdlKeycode);

}  // namespace player
