#pragma once
// Status of a progression event; the numbers are the ones the GameAnalytics service uses.
#include <cstdint>
#include <string_view>

namespace Corvane::Analytics {

enum class GAProgression : std::int32_t {
    Undefined = 0,
    Start = 1,
    Complete = 2,
    Fail = 3,
};

/// The enumerator's name ("Complete"); "Undefined" for values outside the enumeration.
constexpr std::string_view GAProgressionName(GAProgression status) {
    switch (status) {
        case GAProgression::Start:
            return "Start";
        case GAProgression::Complete:
            return "Complete";
        case GAProgression::Fail:
            return "Fail";
        case GAProgression::Undefined:
            break;
    }
    return "Undefined";
}

}  // namespace Corvane::Analytics
