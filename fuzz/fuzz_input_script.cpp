// Input scripts: any text either parses or is refused with std::runtime_error naming it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto script = engine::ScriptedInput::Parse(text, "fuzz-input.json");
        engine::InputFrame frame;
        for (long long f = 1; f <= 4; ++f) script->Poll(frame, f, static_cast<double>(f) / 60.0);
    } catch (const std::runtime_error&) {
        // refused with a message: what is promised
    }
    return 0;
}
