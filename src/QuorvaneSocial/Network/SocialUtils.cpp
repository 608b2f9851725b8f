/*
 * Turns the body of a failed reply into an error code and message, with parse failures reported as
 * a result instead of an exception.
 */
#include "QuorvaneSocial/Network/SocialUtils.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial {

using Tournament::Model::TournamentErrorResponse;

namespace {
constexpr const char* kNoErrorBody = "Error code is null";

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}  // namespace

TournamentErrorResponse SocialUtils::GetTournamentErrorResponse(const platform::WebRequest& request) {
    return GetTournamentErrorResponse(request.text());
}

TournamentErrorResponse SocialUtils::GetTournamentErrorResponse(std::string_view body) {
    try {
        // Must precede the parse, which throws on empty input and would turn code 0 into -1.
        if (IsBlank(body)) return TournamentErrorResponse(0, kNoErrorBody);
        const nlohmann::json json = nlohmann::json::parse(body);
        if (json.is_null()) return TournamentErrorResponse(0, kNoErrorBody);
        if (!json.is_object()) {
            // Caught just below, so a body of "[1]" yields -1 with a reason ending in "expected a
            // JSON object, found array".
            throw std::runtime_error(std::string("expected a JSON object, found ") + json.type_name());
        }
        return TournamentErrorResponse::FromJson(json);
    } catch (const std::exception& e) {
        return TournamentErrorResponse(-1, std::string("Error parsing response, error: ") + e.what());
    }
}

}  // namespace QuorvaneSocial
