#pragma once

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Model {

// The body of the player fetches (the own player, one by social id, the teams' one):
// nothing beyond the common fields.
class PlayerRequest : public SocialBaseData {};

}  // namespace QuorvaneSocial::Model
