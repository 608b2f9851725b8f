#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Leaderboard::Model {

// Kept for the backend's board configuration call, which nothing sends yet.
class LeaderboardConfigRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Leaderboard::Model
