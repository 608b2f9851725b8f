#pragma once

#include "QuorvaneSocial/Team/Model/Request/TeamSettingsRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// A new team, led by the player.
class CreateTeamRequest : public TeamSettingsRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
