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
    ScreenshotPlan(std::string pattern, std::vector<long long> frames);

    bool Empty() const { return pattern_.empty(); }
    /// True when the frame is one to capture.
    bool Wants(long long frame) const;
    /// True when the shot is taken at the end of the run (no frames were given).
    bool AtEnd() const { return !Empty() && frames_.empty(); }
    /// The highest frame asked for (0 when AtEnd).
    long long LastFrame() const { return frames_.empty() ? 0 : frames_.back(); }
    const std::vector<long long>& Frames() const { return frames_; }
    /// The file for a frame.
    std::string FileFor(long long frame) const;

  private:
    std::string pattern_;
    std::vector<long long> frames_;  // sorted, unique
};

/// Expands "%d"-style frame numbers in a pattern; throws std::invalid_argument on any other
/// directive.
std::string FormatShotName(const std::string& pattern, long long frame);
/// True when the pattern holds a frame-number directive.
bool HasFrameDirective(const std::string& pattern);
/// "10,20 30" and repeated options to frame numbers; throws std::invalid_argument naming the
/// bad entry (frames count from 1).
std::vector<long long> ParseFrameList(const std::vector<std::string>& items);

/// Writes RGBA pixels read bottom row first (as OpenGL returns them) as a PNG, top row first.
/// Returns false with `error` naming the file on failure.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgbaBottomUp, std::string& error);
/// Variance of the pixels' luma (0..255 scale); near 0 for a blank or single-colour image.
double LumaVariance(const std::uint8_t* rgba, int width, int height);

}  // namespace player
