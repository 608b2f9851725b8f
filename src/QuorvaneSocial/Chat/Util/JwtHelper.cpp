#include "QuorvaneSocial/Chat/Util/JwtHelper.h"

#include <openssl/evp.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/HmacSha256.h"

namespace QuorvaneSocial::Chat::Util {

namespace {

// A JSON string literal. Ordinary ids come out byte for byte as they went in; a quote,
// a backslash or a control character is escaped, so that an id can neither break the
// token nor slip extra claims into a signed one. Bytes that are not UTF-8 become U+FFFD.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename Value, typename Write>
std::string JoinObject(const std::vector<std::pair<std::string, Value>>& pairs, Write write) {
    std::string json = "{";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) json += ',';
        json += Quoted(pairs[i].first);
        json += ':';
        json += write(pairs[i].second);
    }
    json += '}';
    return json;
}

}  // namespace

std::string JwtHelper::GenerateJwtToken(const std::optional<std::string>& quorvaneId,
                                        const std::optional<std::string>& gameId, std::string_view gameSecret,
                                        const std::optional<std::string>& socialId) {
    if (!quorvaneId) throw std::invalid_argument("quorvaneId is null");
    if (!gameId) throw std::invalid_argument("gameId is null");

    // Whole seconds in 64 bits: "exp" runs past 2038 for tokens made from 2037 on.
    const std::int64_t now = Utils::Timestamp() / 1000;
    const std::string header = SerializeJson(std::vector<std::pair<std::string, std::string>>{
        {"alg", "HS256"},
        {"typ", "JWT"},
    });
    std::vector<std::pair<std::string, Claim>> claims = {
        {"sub", *quorvaneId},
        {"iss", *gameId},
        {"iat", now},
        {"exp", now + Lifetime},
    };
    if (socialId && !socialId->empty()) claims.emplace_back("social_id", *socialId);

    const std::string signingInput = Base64UrlEncode(header) + "." + Base64UrlEncode(SerializeJson(claims));
    return signingInput + "." + CreateSignature(signingInput, gameSecret);
}

std::string JwtHelper::SerializeJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
    return JoinObject(pairs, [](const std::string& value) { return Quoted(value); });
}

std::string JwtHelper::SerializeJson(const std::vector<std::pair<std::string, Claim>>& pairs) {
    return JoinObject(pairs, [](const Claim& value) {
        if (const auto* text = std::get_if<std::string>(&value)) return Quoted(*text);
        return std::to_string(std::get<std::int64_t>(value));
    });
}

std::string JwtHelper::Base64UrlEncode(std::string_view text) {
    return Base64UrlEncode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string JwtHelper::Base64UrlEncode(const unsigned char* bytes, std::size_t length) {
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    static const unsigned char kEmpty = 0;
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                        length == 0 ? &kEmpty : bytes, static_cast<int>(length));
    encoded.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    for (char& c : encoded) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return encoded;
}

std::string JwtHelper::CreateSignature(std::string_view input, std::string_view secret) {
    const auto mac = platform::HmacSha256(input, secret);
    // Never a token that would pass for signed.
    if (!mac) throw std::runtime_error("HMAC-SHA256 failed");
    return Base64UrlEncode(mac->data(), mac->size());
}

}  // namespace QuorvaneSocial::Chat::Util
