#pragma once
// Standard Base64 (RFC 4648, with '=' padding), the text form of byte arrays in save files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Lite::Utils {

class Base64 {
  public:
    /// Encodes bytes as padded Base64 text.
    static std::string Encode(const std::vector<std::uint8_t>& bytes);
    /// Decodes padded Base64 text; empty when the text is not valid Base64.
    static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
};

}  // namespace Corvane::Lite::Utils
