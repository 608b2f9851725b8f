#pragma once

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// The claim of a finished run's reward: the social fields, "tournament_id" and
// "schedule_id".
class TournamentFinishRequest : public BaseTournamentRequest {
public:
    using BaseTournamentRequest::BaseTournamentRequest;
};

}  // namespace QuorvaneSocial::Tournament::Model
