#include <openssl/evp.h>

#include <array>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

std::string Utils::SignString(std::string_view data, std::string_view secretKey) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    std::size_t macLength = 0;
    // OpenSSL wants a real pointer even for an empty key or message.
    static const unsigned char kEmpty = 0;
    const auto* key = secretKey.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(secretKey.data());
    const auto* message = data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data());
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key, secretKey.size(), message, data.size(), mac.data(),
                  mac.size(), &macLength) == nullptr) {
        // Never the key: only that signing failed.
        QuorvaneLog::LogError("SignString", "HMAC-SHA256 failed", false);
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(macLength * 2);
    for (std::size_t i = 0; i < macLength; ++i) {
        hex.push_back(kHex[mac[i] >> 4]);
        hex.push_back(kHex[mac[i] & 0x0F]);
    }
    return hex;
}
