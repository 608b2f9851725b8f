#pragma once

#include <string_view>

#include "QuorvaneSocial/Tournament/Model/TournamentErrorResponse.h"
#include "platform/WebRequest.h"

namespace QuorvaneSocial {

class SocialUtils {
public:
    // The error body of a failed reply, never failing itself: an empty body or "null"
    // gives (0, "Error code is null"); a body that is not a JSON object (not JSON at
    // all, or a list, a number ...) gives -1 and "Error parsing response, error: "
    // followed by the reason; otherwise the body as it reads.
    static Tournament::Model::TournamentErrorResponse GetTournamentErrorResponse(const platform::WebRequest& request);
    static Tournament::Model::TournamentErrorResponse GetTournamentErrorResponse(std::string_view body);
};

}  // namespace QuorvaneSocial
