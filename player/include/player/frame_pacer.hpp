#pragma once
// Frame pacing and frame-time figures. The player sleeps after presenting so frames start
// one period apart (1 / engine::Time::TargetFrameRate(), 60 fps when unset). A frame that
// runs long starts the next one at once; after a stall of more than a period the schedule
// starts over instead of racing to catch up.
#include <array>
#include <cstddef>

namespace player {

class FramePacer {
  public:
    /// Seconds per frame for a target rate; 1/60 for a rate of 0 or less (unset).
    static double PeriodFor(int targetFps);
    /// Called after a frame is presented at `now` seconds; returns seconds to sleep.
    double Wait(double now, int targetFps);

    /// Records the seconds the update (engine step) and the render of a frame took.
    void RecordUpdate(double seconds) { Push(update_, seconds); }
    void RecordRender(double seconds) { Push(render_, seconds); }
    /// Mean of the recent frames (up to kSamples), milliseconds.
    double UpdateMs() const { return Mean(update_); }
    double RenderMs() const { return Mean(render_); }

    static constexpr std::size_t kSamples = 120;

  private:
    struct Ring {
        std::array<double, kSamples> values{};
        std::size_t next = 0;
        std::size_t count = 0;
    };
    static void Push(Ring& r, double v);
    static double Mean(const Ring& r);
    bool started_ = false;
    double next_ = 0.0;
    Ring update_;
    Ring render_;
};

/// Real-time frame steps: a frame advances the game by the wall time from the start of the
/// previous frame to the start of this one, so game time follows the clock whatever the
/// frame spends on updating, drawing and sleeping. A stall (a dragged window, a breakpoint)
/// is capped so it does not throw the game forward.
class FrameClock {
  public:
    static constexpr double kMaxStep = 0.1;

    /// Called once at the start of each frame at `now` seconds; returns the frame's step:
    /// `first` for the first frame, then the time since the previous start, at most kMaxStep.
    double Start(double now, double first);
    /// Seconds from the start of the first frame to the start of the latest one.
    double SinceFirst() const { return started_ ? last_ - first_ : 0.0; }

  private:
    bool started_ = false;
    double first_ = 0.0;
    double last_ = 0.0;
};

}  // namespace player
