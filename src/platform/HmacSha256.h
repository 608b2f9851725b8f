#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace platform {

// HMAC-SHA256 of the bytes of data under the bytes of key (OpenSSL); nullopt only if
// the crypto library fails. Any thread.
std::optional<std::array<unsigned char, 32>> HmacSha256(std::string_view data, std::string_view key);

}  // namespace platform
