/*
 * Computes a 16-byte keyed MD5 digest through OpenSSL's one-shot HMAC call. It keeps no state
 * between calls, and an empty key or empty data is accepted.
 */
#include "Corvane/Lite/Utils/HmacMd5.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace Corvane::Lite::Utils {

std::array<std::uint8_t, 16> HmacMd5::Compute(std::string_view key, std::string_view data) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    // An empty view may carry a null pointer; OpenSSL wants a valid one.
    static const unsigned char kEmpty = 0;
    const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
    const auto* dataBytes = data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data());
    // HMAC returns null on failure, for instance when MD5 is disabled; throwing keeps the
    // zero-filled array from passing as a digest.
    if (!HMAC(EVP_md5(), keyBytes, static_cast<int>(key.size()), dataBytes, data.size(), digest.data(),
              &length) ||
        length != digest.size()) {
        throw std::runtime_error("HMAC-MD5 is not available from OpenSSL");
    }
    return digest;
}

}  // namespace Corvane::Lite::Utils
