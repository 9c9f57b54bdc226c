/*
 * Works out how long to wait before each frame, measures the time step between frames, and
 * averages recent samples from a ring buffer. All times are in seconds, except the mean, which is
 * in milliseconds.
 */
#include "player/frame_pacer.hpp"

#include <algorithm>

namespace player {

double FramePacer::PeriodFor(int fps) {
    return 1.0 / (fps > 0 ? fps : 60);
}

double FramePacer::Wait(double now, int fps) {
    const double period = PeriodFor(fps);
    if (!started_) {
        started_ = true;
        next_ = now;
    }
    // Advancing from the schedule, not from now, absorbs small delays: at 50 fps, calls at 0 and
    // 25 ms wait 20 and 15 ms.
    next_ += period;
    double wait = next_ - now;
    if (wait < -period) {  // stalled: start the schedule over rather than rush frames out
        next_ = now;
        wait = 0.0;
    }
    return std::max(0.0, wait);
}

double FrameClock::Start(double now, double first) {
    if (!started_) {
        started_ = true;
        first_ = last_ = now;
        return first;
    }
    // A clock that steps back gives zero, and a long pause gives at most kMaxStep.
    const double step = std::clamp(now - last_, 0.0, kMaxStep);
    last_ = now;
    return step;
}

void FramePacer::Push(Ring& r, double v) {
    r.values[r.next] = v;
    r.next = (r.next + 1) % kSamples;
    r.count = std::min(r.count + 1, kSamples);
}

double FramePacer::Mean(const Ring& r) {
    if (r.count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < r.count; ++i) sum += r.values[i];
    return sum / static_cast<double>(r.count) * 1000.0;
}

}  // namespace player
