#pragma once
// Browser events for the web build: the page's mouse, touch, key and visibility events are
// queued by emscripten's HTML5 callbacks as they arrive and drained by the window input at the
// start of each frame, the way the desktop build drains SDL's queue.
#include <cstdint>
#include <vector>

#include "engine/input.hpp"

namespace player::web {

enum class EventKind : std::uint8_t {
    MouseDown,
    MouseUp,
    MouseMove,
    TouchDown,
    TouchMove,
    TouchUp,
    KeyDown,
    KeyUp,
    Focus,  // `on`: the page became visible and focused / hidden or blurred
    Pause,  // `on`: the page was hidden (paused) / shown again
};

struct Event {
    EventKind kind{};
    std::int64_t finger = 0;
    float x = 0.0f;  // mouse: CSS pixels from the canvas's top left; touch: 0..1 of the canvas
    float y = 0.0f;
    engine::Key key = engine::Key::None;
    bool on = false;
};

/// Registers the callbacks on the canvas and the page (once).
void Listen();
/// Moves the events queued since the last call into `out` (cleared first).
void Drain(std::vector<Event>& out);
/// KeyboardEvent.code ("KeyE", "Digit1", "F1", "Space"...) to the engine's key.
engine::Key KeyFromCode(const char* code);
/// Seconds on the page's monotonic clock.
double Seconds();
/// Hands the page back to the browser until its first animation frame at least `ms` from now
/// (at least the next one): the browser shows the frame drawn and delivers the input it aligns
/// to its frames (touch and mouse moves), then the game loop resumes.
void NextAnimationFrame(double ms);
/// Hands the page back to the browser for as short a time as it allows (unpaced runs).
void Yield();

}  // namespace player::web
