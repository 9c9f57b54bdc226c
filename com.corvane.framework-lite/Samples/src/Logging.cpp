#include "Corvane/Lite/Samples/Logging.hpp"

#include <iostream>

#include "engine/console.hpp"

namespace Corvane::Lite::Samples {

void EngineLog::Log(std::string_view message) {
    engine::Console::Log(message);
}

ConsoleLog::ConsoleLog() : _out(&std::cout) {}

ConsoleLog::ConsoleLog(std::ostream& out) : _out(&out) {}

void ConsoleLog::Log(std::string_view message) {
    // Flushed per line: console lines go to stderr, and a reader of both sees them in order.
    *_out << message << std::endl;
}

}  // namespace Corvane::Lite::Samples
