#pragma once
// The run trace: one JSON object per line, each with the frame number, the game time and
// one thing that happened. Designers read it to debug a level; black-box tests read it to
// check a run. Recording costs nothing when no trace sink is open.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Trace {
public:
    /// Where each line takes its frame number and game time (seconds) from; set by the frame loop.
    using Clock = void (*)(long long& frame, double& time);
    static void SetClock(Clock clock);

    /// Starts writing lines to a file (truncates it). Returns false when it cannot be opened.
    static bool OpenFile(const std::filesystem::path& file);
    /// Keeps lines in memory too, for tests (see Lines()).
    static void SetCapture(bool capture);
    /// Closes the file and stops capture.
    static void Close();
    /// True when any sink is open; callers skip building fields when it is not. Inline: it sits
    /// on every signal firing.
    static bool Enabled() { return enabled_; }

    /// Records one event: `kind` is the family ("signal", "scene_load", "log", "haptic",
    /// "analytics"...), `name` what it was, `fields` any details (an object or null).
    static void Record(std::string_view kind, std::string_view name, const nlohmann::json& fields = nullptr);

    /// The captured lines, parsed, oldest first.
    static const std::vector<nlohmann::json>& Lines();
    /// The captured lines of one kind (and name, when given).
    static std::vector<nlohmann::json> Find(std::string_view kind, std::string_view name = {});
    static void ClearLines();

private:
    static inline bool enabled_ = false;
};

}  // namespace engine
