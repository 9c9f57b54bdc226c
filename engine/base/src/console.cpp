/*
 * Fans each written line out to an in-memory list, to stderr while echo is on, and to the run
 * trace while a sink is open. The level shortcuts all go through Write, and the queries read the
 * list it fills. The list and the echo flag share one state, created on first use and not locked.
 */
#include "engine/console.hpp"

#include <cstdio>

#include "engine/trace.hpp"

namespace engine {
namespace {
struct ConsoleState {
    std::vector<LogLine> lines;
    bool echo = true;
};
ConsoleState& State() {
    static ConsoleState state;
    return state;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        default: return "log";
    }
}
}  // namespace

void Console::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Console::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Console::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Console::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    s.lines.push_back({level, std::string(text)});
    if (s.echo) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        // The view need not end in a null character, so its length is passed as the precision.
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
    if (Trace::Enabled()) Trace::Record("log", LevelName(level), {{"text", std::string(text)}});
}

const std::vector<LogLine>& Console::Lines() { return State().lines; }

// An empty fragment matches as soon as one line exists.
bool Console::Contains(std::string_view fragment) {
    for (const auto& line : State().lines)
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

void Console::ClearLines() { State().lines.clear(); }
void Console::SetEcho(bool echo) { State().echo = echo; }

}  // namespace engine
