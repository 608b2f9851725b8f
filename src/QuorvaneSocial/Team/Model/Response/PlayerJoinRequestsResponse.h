#pragma once

#include "QuorvaneSocial/Team/Model/TeamMemberResponse.h"
#include "QuorvaneSocial/Team/Model/Response/RecordList.h"

namespace QuorvaneSocial::Team::Model::Response {

// The player's own open join requests; each entry's TeamId names a team asked.
class PlayerJoinRequestsResponse : public RecordList<PlayerJoinRequestsResponse, Model::TeamMemberResponse> {};

}  // namespace QuorvaneSocial::Team::Model::Response
