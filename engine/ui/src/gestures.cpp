/*
 * Turns a pointer press and release into a tap or swipe event. Update remembers where and when the
 * press began, and on release measures the movement, classifies it against a threshold scaled to
 * the screen, and invokes onGesture if the result passes the filters. The press is kept in the
 * listener between frames.
 */
#include "engine/ui/gestures.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/input.hpp"
#include "engine/time.hpp"

namespace engine::ui {

SwipeDirection SwipeDirectionOf(Vec2 movement, float thresholdPixels, bool fourDirections) {
    const float length = std::sqrt(movement.x * movement.x + movement.y * movement.y);
    // The zero-length test still matters when the threshold is 0, since a zero vector has no
    // direction.
    if (!std::isfinite(length) || length < thresholdPixels || length == 0.0f) return SwipeDirection::None;
    float degrees = std::atan2(movement.y, movement.x) * 180.0f / std::numbers::pi_v<float>;
    if (degrees < 0.0f) degrees += 360.0f;
    if (fourDirections) {
        static constexpr SwipeDirection kFour[] = {SwipeDirection::Right, SwipeDirection::Up,
                                                   SwipeDirection::Left, SwipeDirection::Down};
        // Adding half a sector centres each one on its axis: 350 degrees gives floor(395 / 90) =
        // 4, which the modulo wraps to 0, Right.
        return kFour[static_cast<int>(std::floor((degrees + 45.0f) / 90.0f)) % 4];
    }
    static constexpr SwipeDirection kEight[] = {
        SwipeDirection::Right, SwipeDirection::UpRight,  SwipeDirection::Up,   SwipeDirection::UpLeft,
        SwipeDirection::Left,  SwipeDirection::DownLeft, SwipeDirection::Down, SwipeDirection::DownRight};
    return kEight[static_cast<int>(std::floor((degrees + 22.5f) / 45.0f)) % 8];
}

float SwipeThresholdPixels(float fractionOfShorterSide) {
    const int side = std::min(Input::ScreenWidth(), Input::ScreenHeight());
    return std::max(0.0f, fractionOfShorterSide) * static_cast<float>(std::max(side, 0));
}

void GestureListener::Update() {
    const InputFrame& in = Input::Frame();
    if (in.pointerDown) {
        pressed_ = true;
        start_ = in.pointerPosition;
        startTime_ = Time::UnscaledTime();
    }
    // A pointer that is no longer held also ends the gesture, so a missed up event cannot leave
    // the press latched.
    if (!pressed_ || !(in.pointerUp || !in.pointerHeld)) return;
    pressed_ = false;
    TouchInfo info;
    info.startPosition = start_;
    info.endPosition = in.pointerPosition;
    info.duration = static_cast<float>(Time::UnscaledTime() - startTime_);
    info.direction = SwipeDirectionOf(info.endPosition - info.startPosition,
                                      SwipeThresholdPixels(minSwipeFraction), fourDirections);
    const bool tooSlow = maxSwipeSeconds > 0.0f && info.duration > maxSwipeSeconds;
    if (tooSlow) info.direction = SwipeDirection::None;
    last_ = info;
    // None is reported only when the filter asks for it and the press was not too slow; last_ is
    // updated even if nothing is sent.
    const bool wanted = info.direction == SwipeDirection::None
                            ? (!listenForAllSwipes && swipeDirection == SwipeDirection::None && !tooSlow)
                            : (listenForAllSwipes || info.direction == swipeDirection);
    if (wanted) onGesture.Invoke(last_);
}

}  // namespace engine::ui
