// The screenshot frame and time lists of the command line. Kept apart from the PNG writing so
// the headless command, which links no SDL, GL or image library, checks them the same way.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "player/screenshot.hpp"

namespace player {

// Each item may hold several numbers split by commas or whitespace, so "1,5" and "9" give 1, 5, 9.
// Order and duplicates are kept; ScreenshotPlan sorts and removes repeats.
std::vector<long long> ParseFrameList(const std::vector<std::string>& items) {
    std::vector<long long> out;
    for (const auto& item : items) {
        std::string s = item;
        std::replace(s.begin(), s.end(), ',', ' ');
        std::istringstream in(s);
        std::string tok;
        while (in >> tok) {
            std::size_t used = 0;
            long long v = 0;
            try {
                // stoll stops quietly at the first character it can't use, so "12x" sets used to 2
                // against a token size of 3 and is rejected below.
                v = std::stoll(tok, &used);
            } catch (const std::exception&) {
                // Tokens are never empty, so 0 can't match their size; non-numbers and overflow
                // therefore end in the same error.
                used = 0;
            }
            if (used != tok.size() || v < 1)
                throw std::invalid_argument("screenshot frame '" + tok +
                                            "' is not a frame number (1 or more)");
            out.push_back(v);
        }
    }
    return out;
}

std::vector<double> ParseTimeList(const std::vector<std::string>& items) {
    std::vector<double> out;
    for (const auto& item : items) {
        std::string s = item;
        std::replace(s.begin(), s.end(), ',', ' ');
        std::istringstream in(s);
        std::string tok;
        while (in >> tok) {
            std::size_t used = 0;
            double v = 0.0;
            try {
                v = std::stod(tok, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stod accepts "inf" and "nan", so the finite test is needed besides the sign test.
            if (used != tok.size() || !std::isfinite(v) || v < 0.0)
                throw std::invalid_argument("screenshot time '" + tok +
                                            "' is not a number of seconds (0 or more)");
            out.push_back(v);
        }
    }
    // Items made only of separators, such as ",", are an error, while no items at all simply give
    // an empty list.
    if (!items.empty() && out.empty()) throw std::invalid_argument("no screenshot times given");
    return out;
}

}  // namespace player
