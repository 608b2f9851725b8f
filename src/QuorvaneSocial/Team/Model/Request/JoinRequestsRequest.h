#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The players who asked to join the player's team. Nothing beyond the common fields.
class JoinRequestsRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Team::Model::Request
