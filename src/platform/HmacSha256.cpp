/*
 * Computes an HMAC-SHA256 in one OpenSSL call and hands back the 32 bytes, or nullopt when that
 * call fails or yields another length.
 */
#include "platform/HmacSha256.h"

#include <openssl/evp.h>

namespace platform {

std::optional<std::array<unsigned char, 32>> HmacSha256(std::string_view data, std::string_view key) {
    // Has room for OpenSSL's largest digest; the 32 bytes wanted are copied out below.
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    std::size_t macLength = 0;
    // OpenSSL wants a real pointer even for an empty key or message.
    static const unsigned char kEmpty = 0;
    // An empty view may hold a null data pointer, so it is swapped for a dummy byte; the length
    // passed stays 0, so that byte is not read.
    const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
    const auto* message = data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data());
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyBytes, key.size(), message, data.size(), mac.data(),
                  mac.size(), &macLength) == nullptr ||
        macLength != 32) {
        return std::nullopt;
    }
    std::array<unsigned char, 32> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = mac[i];
    return out;
}

}  // namespace platform
