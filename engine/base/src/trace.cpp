/*
 * Turns events into JSON objects and hands each to the open file, the in-memory list or both. The
 * enabled flag mirrors whether either sink is on, so opening, capturing and closing must each keep
 * it in step. Captured lines outlive the end of capture and go only with ClearLines.
 */
#include "engine/trace.hpp"

#include <fstream>
#include <memory>

namespace engine {
namespace {
struct TraceState {
    Trace::Clock clock = nullptr;
    std::unique_ptr<std::ofstream> file;
    bool capture = false;
    std::vector<nlohmann::json> lines;
};
TraceState& State() {
    static TraceState state;
    return state;
}
}  // namespace

void Trace::SetClock(Clock clock) { State().clock = clock; }

bool Trace::OpenFile(const std::filesystem::path& file) {
    // The new stream is opened before the old one is dropped, so a failed open leaves the current
    // sink in place.
    auto out = std::make_unique<std::ofstream>(file, std::ios::trunc);
    if (!*out) return false;
    State().file = std::move(out);
    enabled_ = true;
    return true;
}

void Trace::SetCapture(bool capture) {
    State().capture = capture;
    // An open file keeps tracing on when capture ends.
    enabled_ = capture || State().file;
}

void Trace::Close() {
    auto& s = State();
    if (s.file) s.file->flush();
    s.file.reset();
    s.capture = false;
    enabled_ = false;
}


void Trace::Record(std::string_view kind, std::string_view name, const nlohmann::json& fields) {
    auto& s = State();
    if (!s.capture && !s.file) return;
    long long frame = 0;
    double time = 0.0;
    // Without a clock both stay 0.
    if (s.clock) s.clock(frame, time);
    nlohmann::json line = {{"frame", frame}, {"time", time}, {"kind", kind}, {"name", name}};
    if (!fields.is_null()) line["fields"] = fields;
    if (s.file) *s.file << line.dump() << '\n';
    // This comes last because the move empties the line that the file write needs.
    if (s.capture) s.lines.push_back(std::move(line));
}

const std::vector<nlohmann::json>& Trace::Lines() { return State().lines; }

std::vector<nlohmann::json> Trace::Find(std::string_view kind, std::string_view name) {
    std::vector<nlohmann::json> found;
    for (const auto& line : State().lines) {
        if (line["kind"] != kind) continue;
        if (!name.empty() && line["name"] != name) continue;
        found.push_back(line);
    }
    return found;
}

void Trace::ClearLines() { State().lines.clear(); }

}  // namespace engine
