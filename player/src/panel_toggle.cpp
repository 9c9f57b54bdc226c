/*
 * Recognises a tap with three fingers. The first finger down starts a gesture, later ones raise
 * its peak count, and FingerUp judges it when the last tracked finger leaves. Moving too far or
 * running out of slots spoils the whole gesture.
 */
#include "player/panel_toggle.hpp"

#include <glm/geometric.hpp>

namespace player {

void PanelToggle::FingerDown(std::int64_t finger, glm::vec2 position, double time) {
    if (down_ == 0) {
        peak_ = 0;
        spoiled_ = false;
        started_ = time;
    }
    for (auto& f : fingers_) {
        if (f.id == -1) {
            f = {finger, position, false};
            ++down_;
            if (down_ > peak_) peak_ = down_;
            return;
        }
    }
    spoiled_ = true;  // more fingers than we track: not a tap of ours
}

void PanelToggle::FingerMove(std::int64_t finger, glm::vec2 position) {
    for (auto& f : fingers_)
        if (f.id == finger && glm::distance(f.start, position) > kTapSlop) f.moved = true;
}

bool PanelToggle::FingerUp(std::int64_t finger, double time) {
    bool known = false;
    for (auto& f : fingers_) {
        if (f.id != finger) continue;
        if (f.moved) spoiled_ = true;
        f.id = -1;
        --down_;
        known = true;
        break;
    }
    if (!known || down_ > 0) return false;
    // The peak counts, not the fingers still down: the three may land and lift one by one within
    // kTapSeconds.
    const bool tap = peak_ == 3 && !spoiled_ && time - started_ <= kTapSeconds;
    peak_ = 0;
    return tap;
}

}  // namespace player
