#pragma once
// Swipe gestures of the primary pointer.
//
// A gesture is one press and release. Its direction comes from the vector from the press to
// the release point (pixels): shorter than the swipe threshold it is None (a tap or a hold);
// otherwise it falls in one of eight 45-degree sectors centred on right (0 degrees), up-right,
// up, up-left, left, down-left, down and down-right. With fourDirections the sectors are four
// of 90 degrees centred on the axes. The threshold is minSwipeFraction of the shorter screen
// side: the default 0.08 is 86 pixels on a 1080 x 1920 screen. A press held longer than
// maxSwipeSeconds (when > 0) is not a swipe.
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"
#include "engine/ui/ui_event.hpp"

namespace engine::ui {

/// The nine directions; the numbers are stable (they travel in signals).
enum class SwipeDirection : int {
    None = 0,
    UpLeft = 1,
    Up = 2,
    UpRight = 3,
    Left = 4,
    Right = 5,
    DownLeft = 6,
    Down = 7,
    DownRight = 8,
};

/// Direction of a pointer movement (pixels) given a threshold length in pixels.
SwipeDirection SwipeDirectionOf(Vec2 movement, float thresholdPixels, bool fourDirections = false);
/// Swipe threshold in pixels for a fraction of the shorter screen side.
float SwipeThresholdPixels(float fractionOfShorterSide);

/// What a gesture listener reports.
struct TouchInfo {
    SwipeDirection direction = SwipeDirection::None;
    /// Press and release positions, pixels.
    Vec2 startPosition{0.0f};
    Vec2 endPosition{0.0f};
    /// Seconds from press to release (real time).
    float duration = 0.0f;
};

/// Recognises gestures from engine::Input in its Update and reports those it listens for.
class GestureListener : public Component {
  public:
    WF_COMPONENT("Engine::UI::GestureListener")
    /// Direction this listener reports (None: reports taps).
    SwipeDirection swipeDirection = SwipeDirection::Right;
    /// Reports every swipe (not taps), whatever its direction.
    bool listenForAllSwipes = false;
    bool fourDirections = false;
    float minSwipeFraction = 0.08f;
    /// Longest press that still counts as a swipe, seconds (0 = no limit).
    float maxSwipeSeconds = 1.0f;

    /// Gesture callbacks.
    UiEvent<const TouchInfo&> onGesture;

    void Fields(FieldVisitor& v) override {
        v.Field("swipeDirection", swipeDirection);
        v.Field("listenForAllSwipes", listenForAllSwipes);
        v.Field("fourDirections", fourDirections);
        v.Field("minSwipeFraction", minSwipeFraction);
        v.Field("maxSwipeSeconds", maxSwipeSeconds);
    }
    /// The last recognised gesture (reported or not).
    const TouchInfo& LastGesture() const { return last_; }

  protected:
    void OnDisable() override { pressed_ = false; }
    void Update() override;

  private:
    bool pressed_ = false;
    Vec2 start_{0.0f};
    double startTime_ = 0.0;
    TouchInfo last_;
};

}  // namespace engine::ui

WF_ENUM_NAMES(engine::ui::SwipeDirection, {"None", engine::ui::SwipeDirection::None},
              {"UpLeft", engine::ui::SwipeDirection::UpLeft}, {"Up", engine::ui::SwipeDirection::Up},
              {"UpRight", engine::ui::SwipeDirection::UpRight}, {"Left", engine::ui::SwipeDirection::Left},
              {"Right", engine::ui::SwipeDirection::Right},
              {"DownLeft", engine::ui::SwipeDirection::DownLeft}, {"Down", engine::ui::SwipeDirection::Down},
              {"DownRight", engine::ui::SwipeDirection::DownRight});
