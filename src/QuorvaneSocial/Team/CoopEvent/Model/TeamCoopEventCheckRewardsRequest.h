#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// Whether a cooperative event holds a reward for the player to take. Nothing beyond the
// common fields.
class TeamCoopEventCheckRewardsRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
