#pragma once
// The engine console: log, warning and error lines. Every line goes to stderr (unless
// silenced), to an in-memory list that tests read line by line, and to the run trace.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Console {
public:
    /// Writes an informational line.
    static void Log(std::string_view text);
    /// Writes a warning line.
    static void Warning(std::string_view text);
    /// Writes an error line.
    static void Error(std::string_view text);
    /// Writes a line at the given level.
    static void Write(LogLevel level, std::string_view text);

    /// Every line written since the last ClearLines(), oldest first.
    static const std::vector<LogLine>& Lines();
    /// True when some line since the last ClearLines() contains the text.
    static bool Contains(std::string_view fragment);
    /// Forgets the in-memory lines.
    static void ClearLines();
    /// Turns the echo to stderr on or off (tests turn it off to keep their output short).
    static void SetEcho(bool echo);
};

}  // namespace engine
