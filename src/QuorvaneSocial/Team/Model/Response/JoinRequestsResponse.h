#pragma once

#include "QuorvaneSocial/Team/Model/TeamMemberResponse.h"
#include "QuorvaneSocial/Team/Model/Response/RecordList.h"

namespace QuorvaneSocial::Team::Model::Response {

// The players who asked to join the player's team (role REQUESTED).
class JoinRequestsResponse : public RecordList<JoinRequestsResponse, Model::TeamMemberResponse> {};

}  // namespace QuorvaneSocial::Team::Model::Response
