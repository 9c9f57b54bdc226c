#pragma once
// Gathers window events between frames and hands them to the engine as one InputFrame. The
// primary pointer is the left mouse button or the first finger down; positions are in screen
// pixels with the origin at the bottom left. A press and release inside one frame still
// shows the pointer held for that frame: the release is held back to the next frame, as
// a scripted tap does.
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>

#include "engine/input.hpp"

namespace player {

/// Window point (origin top-left, window units) to screen pixels (origin bottom-left) for a
/// drawable of `drawable` pixels shown in a window of `window` units (they differ on high-DPI).
glm::vec2 WindowToScreen(glm::vec2 point, glm::ivec2 window, glm::ivec2 drawable);
/// Normalised touch point (0..1, origin top-left) to screen pixels (origin bottom-left).
glm::vec2 TouchToScreen(glm::vec2 normalised, glm::ivec2 drawable);

class InputCollector {
  public:
    /// Mouse left button (or primary finger) pressed, moved and released, in screen pixels.
    void PointerDown(glm::vec2 pixels);
    void PointerMove(glm::vec2 pixels);
    void PointerUp(glm::vec2 pixels);
    /// Touches; the first finger down drives the primary pointer until it lifts.
    void TouchDown(std::int64_t finger, glm::vec2 pixels);
    void TouchMove(std::int64_t finger, glm::vec2 pixels);
    void TouchUp(std::int64_t finger, glm::vec2 pixels);
    /// A key went down (repeats ignored) or up.
    void KeyDown(engine::Key key);
    void KeyUp(engine::Key key);
    /// Application focus and pause (window focus and minimise).
    void Focus(bool focused) { focus_ = focused; }
    void Pause(bool paused) { pause_ = paused; }
    /// The window was closed.
    void Quit() { quit_ = true; }

    /// Writes this frame's input into `frame` and starts collecting the next one.
    void Fill(engine::InputFrame& frame);
    /// True once the window asked to close.
    bool QuitAsked() const { return quitSeen_; }

  private:
    bool held_ = false;
    bool down_ = false;
    bool up_ = false;
    bool upPending_ = false;  // released in the frame it went down: release next frame
    glm::vec2 position_{0.0f};
    std::int64_t primaryFinger_ = -1;
    int touches_ = 0;
    std::bitset<256> keysDown_;
    std::bitset<256> keysHeld_;
    std::optional<bool> focus_;
    std::optional<bool> pause_;
    bool quit_ = false;
    bool quitSeen_ = false;
};

}  // namespace player
