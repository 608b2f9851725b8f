#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// Leaving the player's team. Nothing beyond the common fields.
class LeaveTeamRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Team::Model::Request
