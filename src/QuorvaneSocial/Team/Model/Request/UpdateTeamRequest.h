#pragma once

#include "QuorvaneSocial/Team/Model/Request/TeamSettingsRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// New settings for the player's team.
class UpdateTeamRequest : public TeamSettingsRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
