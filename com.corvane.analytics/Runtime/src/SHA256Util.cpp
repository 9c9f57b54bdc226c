/*
 * Computes the SHA-256 digest of a byte string through OpenSSL and returns it as 64 lowercase
 * hexadecimal characters.
 */
#include "Corvane/Analytics/SHA256Util.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace Corvane::Analytics {

std::string SHA256Util::Hash(std::string_view value) {
    // The context is released on every path, errors included.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The order matters: a null context stops the chain before its first use, and length is
    // checked last because the final step fills it in.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), value.data(), value.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) {
        throw std::runtime_error("SHA-256 digest could not be computed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (unsigned int i = 0; i < 32; ++i) {
        // The high half of the byte comes first, so 0x3F becomes "3f".
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace Corvane::Analytics
