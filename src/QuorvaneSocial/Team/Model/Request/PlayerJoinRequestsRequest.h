#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The player's own open requests to join teams. Nothing beyond the common fields.
class PlayerJoinRequestsRequest : public QuorvaneSocial::Model::SocialBaseData {};

}  // namespace QuorvaneSocial::Team::Model::Request
