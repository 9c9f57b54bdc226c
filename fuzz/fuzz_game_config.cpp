// The configuration parser: any text gives a configuration or an error naming the file, and
// never throws. A configuration it accepts writes back to text that reads as the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Tamsel/GameConfigJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = Tamsel::ParseGameConfig(text, "fuzz-config.json");
    if (!read.config) {
        if (read.error.rfind("fuzz-config.json: ", 0) != 0) std::abort();
        return 0;
    }
    const auto again = Tamsel::ParseGameConfig(Tamsel::GameConfigToJsonText(*read.config), "again.json");
    if (!again.config ||
        Tamsel::GameConfigToJsonText(*again.config) != Tamsel::GameConfigToJsonText(*read.config))
        std::abort();
    return 0;
}
