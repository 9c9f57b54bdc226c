#pragma once
// Screenshots: which frames to capture and where to write them, PNG writing, and a blankness
// check for smoke tests. File patterns take the frame number through "%d" (also "%5d" and
// "%05d" widths; "%%" is a literal percent sign); no other directive is accepted, so a
// pattern from the command line can never act as a general format string.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace player {

class ScreenshotPlan {
  public:
    ScreenshotPlan() = default;
    /// A plan writing `pattern` at each of `frames` (frames count from 1). No frames: the last
    /// frame of the run. Several frames and no "%d": "-%d" goes before the extension.
    /// Throws std::invalid_argument naming the pattern or frame when one is bad.
    /// `seconds` adds shots at wall-clock times since the first frame started (real-time
    /// runs): each is taken at the first frame that starts at or after it.
    ScreenshotPlan(std::string pattern, std::vector<long long> frames, std::vector<double> seconds = {});

    bool Empty() const { return pattern_.empty(); }
    /// True when the frame is one to capture.
    bool Wants(long long frame) const;
    /// True when a frame starting `seconds` after the first one is due for a timed shot; the
    /// times it covers are used up.
    bool TakeTimed(double seconds);
    /// True when timed shots were asked for and all have been taken.
    bool TimedDone() const { return !times_.empty() && nextTime_ >= times_.size(); }
    /// The wall-clock times asked for, sorted.
    const std::vector<double>& Times() const { return times_; }
    /// True when the shot is taken at the end of the run (no frames or times were given).
    bool AtEnd() const { return !Empty() && frames_.empty() && times_.empty(); }
    /// The highest frame asked for (0 when AtEnd).
    long long LastFrame() const { return frames_.empty() ? 0 : frames_.back(); }
    const std::vector<long long>& Frames() const { return frames_; }
    /// The file for a frame.
    std::string FileFor(long long frame) const;

  private:
    std::string pattern_;
    std::vector<long long> frames_;  // sorted, unique
    std::vector<double> times_;      // sorted, unique
    std::size_t nextTime_ = 0;
};

/// Expands "%d"-style frame numbers in a pattern; throws std::invalid_argument on any other
/// directive.
std::string FormatShotName(const std::string& pattern, long long frame);
/// True when the pattern holds a frame-number directive.
bool HasFrameDirective(const std::string& pattern);
/// "10,20 30" and repeated options to frame numbers; throws std::invalid_argument naming the
/// bad entry (frames count from 1).
std::vector<long long> ParseFrameList(const std::vector<std::string>& items);

/// "3.0,6.0" and repeated options to wall-clock seconds; throws std::invalid_argument naming
/// the bad entry (a finite number of seconds, 0 or more).
std::vector<double> ParseTimeList(const std::vector<std::string>& items);

/// Writes RGBA pixels read bottom row first (as OpenGL returns them) as a PNG, top row first.
/// Returns false with `error` naming the file on failure.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error);
/// Variance of the pixels' luma (0..255 scale); near 0 for a blank or single-colour image.
double LumaVariance(const std::uint8_t* rgba, int width, int height);

}  // namespace player
