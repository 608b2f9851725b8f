#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

// A token taken apart the way a server checks it, for tests of anything that sends a
// signed token (the chat connection, the report page).
struct CheckedJwt {
    std::vector<std::string> parts;     // header, payload, signature as sent
    nlohmann::ordered_json header;      // null when the part is not JSON
    nlohmann::ordered_json claims;      // in the order written
    std::vector<std::string> claimKeys; // the claims' keys in order
    bool signatureValid = false;        // HS256 over "header.payload" with the secret
    bool base64UrlOnly = false;         // no "=", "+" or "/" in any part
};

// nullopt when the token is not three parts of base64url.
std::optional<CheckedJwt> CheckJwt(std::string_view token, std::string_view secret);

}  // namespace testsupport
