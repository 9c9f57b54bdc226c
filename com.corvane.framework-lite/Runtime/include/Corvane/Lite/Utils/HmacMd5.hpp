#pragma once
// HMAC (RFC 2104) with MD5: the keyed digest that tells whether a save file was changed
// outside the game. Not a defence against a determined attacker, only against casual edits.
#include <array>
#include <cstdint>
#include <string_view>

namespace Corvane::Lite::Utils {

class HmacMd5 {
  public:
    /// The 16-byte HMAC-MD5 of `data` under `key`.
    using Digest = std::array<std::uint8_t, 16>;
    static Digest Compute(std::string_view key, std::string_view data);
};

}  // namespace Corvane::Lite::Utils
