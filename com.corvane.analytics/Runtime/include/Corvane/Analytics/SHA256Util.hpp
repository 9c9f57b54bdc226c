#pragma once
// SHA-256 of text, as 64 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace Corvane::Analytics {

class SHA256Util {
  public:
    /// The SHA-256 digest of the UTF-8 bytes of `value`, in lower-case hex; throws
    /// std::runtime_error when the digest cannot be computed.
    static std::string Hash(std::string_view value);
};

}  // namespace Corvane::Analytics
