#include "Corvane/Lite/Samples/Logging.hpp"

#include <iostream>

#include "engine/console.hpp"
#include "engine/trace.hpp"

namespace Corvane::Lite::Samples {

void EngineLog::Log(std::string_view message) {
    engine::Console::Log(message);
}

ConsoleLog::ConsoleLog() : _out(&std::cout) {}

ConsoleLog::ConsoleLog(std::ostream& out) : _out(&out) {}

void ConsoleLog::Log(std::string_view message) {
    // Flushed per line: console lines go to stderr, and a reader of both sees them in order.
    *_out << message << std::endl;
    // The run trace gets the line too, so a traced run of the samples shows what they printed.
    if (engine::Trace::Enabled()) engine::Trace::Record("log", "stdout", {{"text", std::string(message)}});
}

}  // namespace Corvane::Lite::Samples
