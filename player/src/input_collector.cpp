/*
 * Gathers pointer, touch and key events as they arrive and hands them to the game as one
 * InputFrame per call of Fill. The mouse and the first finger drive one shared pointer; further
 * fingers just raise the touch count. Fill copies the state out and then clears the one-frame
 * parts, such as presses and releases, while held keys and the held pointer stay. Screen positions
 * count pixels with y growing upwards.
 */
#include "player/input_collector.hpp"

namespace player {

glm::vec2 WindowToScreen(glm::vec2 point, glm::ivec2 window, glm::ivec2 drawable) {
    const float sx = window.x > 0 ? static_cast<float>(drawable.x) / static_cast<float>(window.x) : 1.0f;
    const float sy = window.y > 0 ? static_cast<float>(drawable.y) / static_cast<float>(window.y) : 1.0f;
    // Window y grows downwards, so it is flipped. In a 400x800 window with an 800x1600 drawable,
    // (100, 200) becomes (200, 1200).
    return {point.x * sx, static_cast<float>(drawable.y) - point.y * sy};
}

glm::vec2 TouchToScreen(glm::vec2 n, glm::ivec2 drawable) {
    return {n.x * static_cast<float>(drawable.x), (1.0f - n.y) * static_cast<float>(drawable.y)};
}

void InputCollector::PointerDown(glm::vec2 p) {
    position_ = p;
    if (held_) return;
    held_ = true;
    down_ = true;
}

void InputCollector::PointerMove(glm::vec2 p) {
    position_ = p;
}

void InputCollector::PointerUp(glm::vec2 p) {
    position_ = p;
    if (!held_) return;
    if (down_) {
        upPending_ = true;  // keep it held for the frame it went down in
        return;
    }
    held_ = false;
    up_ = true;
}

void InputCollector::TouchDown(std::int64_t finger, glm::vec2 p) {
    ++touches_;
    if (primaryFinger_ != -1) return;
    primaryFinger_ = finger;
    PointerDown(p);
}

void InputCollector::TouchMove(std::int64_t finger, glm::vec2 p) {
    if (finger == primaryFinger_) PointerMove(p);
}

void InputCollector::TouchUp(std::int64_t finger, glm::vec2 p) {
    if (touches_ > 0) --touches_;
    if (finger != primaryFinger_) return;
    primaryFinger_ = -1;
    PointerUp(p);
}

void InputCollector::KeyDown(engine::Key key) {
    const auto k = static_cast<unsigned char>(key);
    if (key == engine::Key::None || keysHeld_.test(k)) return;
    keysDown_.set(k);
    keysHeld_.set(k);
}

void InputCollector::KeyUp(engine::Key key) {
    keysHeld_.reset(static_cast<unsigned char>(key));
}

void InputCollector::Fill(engine::InputFrame& f) {
    f.pointerHeld = held_;
    f.pointerDown = down_;
    f.pointerUp = up_;
    f.pointerPosition = position_;
    f.touchCount = touches_ > 0 ? touches_ : (held_ ? 1 : 0);
    f.keysDown = keysDown_;
    f.keysHeld = keysHeld_;
    if (focus_) f.focus = focus_;
    if (pause_) f.pause = pause_;
    if (quit_) f.quit = true;
    quitSeen_ = quitSeen_ || quit_;

    down_ = up_ = false;
    keysDown_.reset();
    focus_.reset();
    pause_.reset();
    quit_ = false;
    // Done after the copy above, so a press and release between two frames reads as down and held
    // in this frame and up in the next.
    if (upPending_) {  // the release held back from the last frame
        upPending_ = false;
        held_ = false;
        up_ = true;
    }
}

}  // namespace player
