#include "engine/signal_bus.hpp"

#include <atomic>
#include <string>

#include "engine/console.hpp"

namespace engine::detail {

std::size_t NextSignalTypeIndex() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void ReportUndeclared(std::string_view name) {
    Console::Error("SignalBus: fired undeclared signal " + std::string(name) + "; declare it first");
}

void ReportNoSubscribers(std::string_view name) {
    Console::Warning("SignalBus: fired signal " + std::string(name) + " with no subscribers");
}

}  // namespace engine::detail
