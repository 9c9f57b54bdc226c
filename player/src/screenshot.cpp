/*
 * Builds screenshot file names from a small printf-like pattern, tracks which frames and times are
 * due, and writes RGBA pixels as PNG. The constructor of the plan validates everything up front
 * and leaves both lists sorted and free of duplicates, which the later queries depend on. Frame
 * lookups change nothing, while the timed query advances a cursor, so each requested time is used
 * up once. The pixel functions hold no state and work on four bytes per pixel.
 */
#include "player/screenshot.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace player {

namespace {
// Parses one directive at pattern[i] == '%'; returns the index after it and the width
// (-1 for "%%"), zero-padding through `zero`.
std::size_t ParseDirective(const std::string& p, std::size_t i, int& width, bool& zero, bool& literal) {
    std::size_t j = i + 1;
    literal = false;
    width = 0;
    zero = false;
    if (j < p.size() && p[j] == '%') {
        literal = true;
        return j + 1;
    }
    // The zero flag is taken before the width, so "%05d" gives zero padding and width 5.
    if (j < p.size() && p[j] == '0') {
        zero = true;
        ++j;
    }
    std::size_t digits = 0;
    // Two digits at most keep the width at 99 or less; a third digit, as in "%100d", fails the 'd'
    // check below and throws.
    while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])) && digits < 2) {
        width = width * 10 + (p[j] - '0');
        ++j;
        ++digits;
    }
    if (j >= p.size() || p[j] != 'd')
        throw std::invalid_argument("screenshot pattern '" + p + "': only %d, %Nd, %0Nd and %% are allowed");
    return j + 1;
}
}  // namespace

std::string FormatShotName(const std::string& p, long long frame) {
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] != '%') {
            out += p[i++];
            continue;
        }
        int width;
        bool zero, literal;
        const std::size_t next = ParseDirective(p, i, width, zero, literal);
        if (literal) {
            out += '%';
        } else {
            std::string n = std::to_string(frame);
            // The width is a minimum: frame 42 with "%05d" becomes "00042", while a longer number
            // is kept whole.
            if (static_cast<int>(n.size()) < width)
                n.insert(0, static_cast<std::size_t>(width) - n.size(), zero ? '0' : ' ');
            out += n;
        }
        i = next;
    }
    return out;
}

bool HasFrameDirective(const std::string& p) {
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] != '%') {
            ++i;
            continue;
        }
        int width;
        bool zero, literal;
        const std::size_t next = ParseDirective(p, i, width, zero, literal);
        // Stops at the first number directive, so anything malformed after it goes unnoticed here;
        // the constructor runs FormatShotName over the whole pattern first.
        if (!literal) return true;
        i = next;
    }
    return false;
}

ScreenshotPlan::ScreenshotPlan(std::string pattern, std::vector<long long> frames,
                               std::vector<double> seconds)
    : frames_(std::move(frames)), times_(std::move(seconds)) {
    if (pattern.empty()) throw std::invalid_argument("screenshot file name is empty");
    for (long long f : frames_)
        if (f < 1) throw std::invalid_argument("screenshot frame " + std::to_string(f) + " is not 1 or more");
    // std::unique drops only neighbouring duplicates, and Wants does a binary search, so the sort
    // must come first.
    std::sort(frames_.begin(), frames_.end());
    frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
    for (double t : times_)
        if (!std::isfinite(t) || t < 0.0)
            throw std::invalid_argument("screenshot time " + std::to_string(t) + " is not 0 s or more");
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
    (void)FormatShotName(pattern, 1);  // validates the directives
    // Counted after duplicates are gone, so frames 5 and 5 keep the plain name. With two or more
    // shots a fixed name would make them overwrite each other.
    if (frames_.size() + times_.size() > 1 && !HasFrameDirective(pattern)) {
        const auto dot = pattern.rfind('.');
        const auto slash = pattern.find_last_of('/');
        // A dot counts as an extension only after the last slash: "out/a.png" becomes
        // "out/a-%d.png", but "out.d/a" becomes "out.d/a-%d".
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        pattern.insert(hasExt ? dot : pattern.size(), "-%d");
    }
    pattern_ = std::move(pattern);
}

bool ScreenshotPlan::Wants(long long frame) const {
    return std::binary_search(frames_.begin(), frames_.end(), frame);
}

// Several times passed since the last call yield a single shot: with times 1.0 and 1.2, a call at
// 1.5 returns true and the next returns false.
bool ScreenshotPlan::TakeTimed(double seconds) {
    bool due = false;
    while (nextTime_ < times_.size() && times_[nextTime_] <= seconds) {
        due = true;
        ++nextTime_;
    }
    return due;
}

std::string ScreenshotPlan::FileFor(long long frame) const {
    return FormatShotName(pattern_, frame);
}

bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // The sign tests come first, so a stride computed from a negative width is never used.
    if (width <= 0 || height <= 0 || rgba.size() < stride * static_cast<std::size_t>(height)) {
        error = "screenshot " + file.string() + ": no pixels to write";
        return false;
    }
    // A failure to create the directory is not reported here; it shows up as a failed write below.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::vector<std::uint8_t> topDown(stride * static_cast<std::size_t>(height));
    // Flips the rows, as the input starts with the bottom one: at height 3, output row 0 is copied
    // from input row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.data() + stride * static_cast<std::size_t>(height - 1 - y), stride,
                    topDown.data() + stride * static_cast<std::size_t>(y));
    if (!stbi_write_png(file.c_str(), width, height, 4, topDown.data(), static_cast<int>(stride))) {
        error = "screenshot " + file.string() + ": cannot write the file";
        return false;
    }
    return true;
}

// Variance as the mean of the squares minus the square of the mean, with alpha ignored. A
// single-colour image gives about 0; one black and one white pixel give 32512.5 - 16256.25 =
// 16256.25. The buffer must hold width * height * 4 bytes.
double LumaVariance(const std::uint8_t* rgba, int width, int height) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (n == 0) return 0.0;
    double sum = 0.0, sq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = 0.2126 * rgba[i * 4] + 0.7152 * rgba[i * 4 + 1] + 0.0722 * rgba[i * 4 + 2];
        sum += y;
        sq += y * y;
    }
    const double mean = sum / static_cast<double>(n);
    return sq / static_cast<double>(n) - mean * mean;
}

}  // namespace player
