#pragma once

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// The match list request: nothing beyond the run's ids.
class TournamentListMatchesRequest : public BaseTournamentRequest {
public:
    using BaseTournamentRequest::BaseTournamentRequest;
};

}  // namespace QuorvaneSocial::Tournament::Model
