/*
 * Splits a token at its dots, decodes the first two parts as JSON and recomputes the HMAC to
 * compare it with the third. A token of the wrong shape gives nullopt. A wrong signature or a part
 * that is not JSON still gives a result that says so, letting a test look at the rest.
 */
#include "support/JwtChecker.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace testsupport {

namespace {

std::optional<std::string> DecodeBase64Url(std::string part) {
    for (char& c : part) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    // EVP_DecodeBlock wants a multiple of four characters: 10 need 2 of padding. A length such as
    // 9 would need 3, which no base64 text has.
    const std::size_t padding = (4 - part.size() % 4) % 4;
    if (padding == 3) return std::nullopt;
    part.append(padding, '=');
    std::string out(part.size() / 4 * 3 + 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(part.data()),
                                        static_cast<int>(part.size()));
    if (written < 0) return std::nullopt;
    // The decoder counts padding as zero bytes: 10 characters plus 2 give 9 bytes, of which 7 are
    // real.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

std::string EncodeBase64Url(const unsigned char* bytes, std::size_t length) {
    // The extra byte is for the NUL that EVP_EncodeBlock appends.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
    out.resize(static_cast<std::size_t>(written));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

}  // namespace

std::optional<CheckedJwt> CheckJwt(std::string_view token, std::string_view secret) {
    CheckedJwt checked;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        // Empty parts are kept, so "a..b" has three.
        checked.parts.emplace_back(token.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (checked.parts.size() != 3) return std::nullopt;
    checked.base64UrlOnly = token.find_first_of("=+/") == std::string_view::npos;

    const std::optional<std::string> header = DecodeBase64Url(checked.parts[0]);
    const std::optional<std::string> payload = DecodeBase64Url(checked.parts[1]);
    if (!header || !payload) return std::nullopt;
    checked.header = nlohmann::ordered_json::parse(*header, nullptr, false);
    checked.claims = nlohmann::ordered_json::parse(*payload, nullptr, false);
    if (checked.header.is_discarded()) checked.header = nullptr;
    if (checked.claims.is_discarded()) checked.claims = nullptr;
    if (checked.claims.is_object()) {
        for (const auto& item : checked.claims.items()) checked.claimKeys.push_back(item.key());
    }

    // The MAC covers the text as sent, since JSON written out again could differ.
    const std::string input = checked.parts[0] + "." + checked.parts[1];
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macLength = 0;
    if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac.data(), &macLength) != nullptr) {
        checked.signatureValid = EncodeBase64Url(mac.data(), macLength) == checked.parts[2];
    }
    return checked;
}

}  // namespace testsupport
