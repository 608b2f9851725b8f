/*
 * Turns the platform's raw HMAC-SHA256 bytes into the hexadecimal text used as a request
 * signature.
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/HmacSha256.h"

std::string Utils::SignString(std::string_view data, std::string_view secretKey) {
    const auto mac = platform::HmacSha256(data, secretKey);
    if (!mac) {
        // Never the key: only that signing failed.
        QuorvaneLog::LogError("SignString", "HMAC-SHA256 failed", false);
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(mac->size() * 2);
    // High half first: the byte 0x3A gives "3a", so 32 bytes become 64 digits.
    for (const unsigned char byte : *mac) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0F]);
    }
    return hex;
}
