#pragma once

#include "QuorvaneSocial/Leaderboard/Model/BaseLeaderboardRequest.h"

namespace QuorvaneSocial::Leaderboard::Model {

// The body of the entry fetch and of the board fetch.
class LeaderboardRequest : public BaseLeaderboardRequest {
public:
    explicit LeaderboardRequest(int leaderboardId) : BaseLeaderboardRequest(leaderboardId) {}
};

}  // namespace QuorvaneSocial::Leaderboard::Model
