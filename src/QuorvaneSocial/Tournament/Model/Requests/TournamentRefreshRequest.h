#pragma once

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// A refresh of one run: the social fields, "tournament_id" and "schedule_id". Nothing
// in this SDK sends it yet.
class TournamentRefreshRequest : public BaseTournamentRequest {
public:
    using BaseTournamentRequest::BaseTournamentRequest;
};

}  // namespace QuorvaneSocial::Tournament::Model
