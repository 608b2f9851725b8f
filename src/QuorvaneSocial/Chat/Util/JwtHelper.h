#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace QuorvaneSocial::Chat::Util {

// The signed token of the chat connection and of the report page: an HS256 JSON web
// token keyed with the game secret. Stateless; any thread.
class JwtHelper {
public:
    // Seconds between "iat" and "exp": 360 days.
    static constexpr std::int64_t Lifetime = 31104000;

    // header.payload.signature, each part base64url without padding. The claims are
    // "sub" (quorvaneId), "iss" (gameId), "iat" (now, in whole seconds on the engine's
    // UTC clock), "exp" (iat + Lifetime) and, only when socialId is neither absent nor
    // empty, "social_id" last. An absent quorvaneId or gameId throws
    // std::invalid_argument and builds nothing. The secret never leaves this call.
    static std::string GenerateJwtToken(const std::optional<std::string>& quorvaneId,
                                        const std::optional<std::string>& gameId, std::string_view gameSecret,
                                        const std::optional<std::string>& socialId = std::nullopt);

private:
    using Claim = std::variant<std::string, std::int64_t>;

    static std::string SerializeJson(const std::vector<std::pair<std::string, std::string>>& pairs);
    static std::string SerializeJson(const std::vector<std::pair<std::string, Claim>>& pairs);
    static std::string Base64UrlEncode(std::string_view text);
    static std::string Base64UrlEncode(const unsigned char* bytes, std::size_t length);
    static std::string CreateSignature(std::string_view input, std::string_view secret);
};

}  // namespace QuorvaneSocial::Chat::Util
