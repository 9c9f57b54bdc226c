#pragma once
// The event and attribute names the analytics services receive. Dashboards and funnels are
// built on these texts, so they never change.
#include <string_view>

namespace Corvane::Analytics {

struct EventStrings {
    static constexpr std::string_view attrCustomUserId = "custom_user_id";
    static constexpr std::string_view _eventGameStarted = "game_started";
    static constexpr std::string_view _eventGameCompleted = "game_completed";
    static constexpr std::string_view _eventGameFailed = "game_failed";
    static constexpr std::string_view _attrLevelNumber = "level_number";
    static constexpr std::string_view _attrScore = "score";
    static constexpr std::string_view _attrEventValue = "event_value";
};

}  // namespace Corvane::Analytics
