#pragma once
// When the debug panel opens or closes: F1 or the backquote key, or a three-finger tap
// (three fingers down together, all lifted within a short time, without dragging).
#include <array>
#include <cstdint>
#include <glm/vec2.hpp>

#include "engine/input.hpp"

namespace player {

class PanelToggle {
  public:
    /// Longest time from the first finger down to the last finger up of a tap, seconds.
    static constexpr double kTapSeconds = 0.4;
    /// Farthest a finger may move during a tap, as a fraction of the screen's shorter side.
    static constexpr float kTapSlop = 0.05f;

    /// A key went down; true when it toggles the panel.
    static bool IsToggleKey(engine::Key key) {
        return key == engine::Key::F1 || key == engine::Key::Backquote;
    }
    /// A finger touched at `position` (normalised 0..1) at `time` seconds.
    void FingerDown(std::int64_t finger, glm::vec2 position, double time);
    /// A finger moved.
    void FingerMove(std::int64_t finger, glm::vec2 position);
    /// A finger lifted; true when this completes a three-finger tap.
    bool FingerUp(std::int64_t finger, double time);

  private:
    struct Finger {
        std::int64_t id = -1;
        glm::vec2 start{0.0f};
        bool moved = false;
    };
    static constexpr int kMaxFingers = 10;
    std::array<Finger, kMaxFingers> fingers_{};
    int down_ = 0;          // fingers now down
    int peak_ = 0;          // most fingers down together in this gesture
    bool spoiled_ = false;  // a finger dragged or the gesture took too long
    double started_ = 0.0;
};

}  // namespace player
