#pragma once

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// The board request: nothing beyond the run's ids.
class TournamentRequest : public BaseTournamentRequest {
public:
    using BaseTournamentRequest::BaseTournamentRequest;
};

}  // namespace QuorvaneSocial::Tournament::Model
