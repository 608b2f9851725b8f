#pragma once

#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"
#include "QuorvaneSocial/Team/Model/Response/RecordList.h"

namespace QuorvaneSocial::Team::Model::Response {

// Teams, as a suggestion or a search finds them.
class TeamsListResponse : public RecordList<TeamsListResponse, TeamResponse> {};

}  // namespace QuorvaneSocial::Team::Model::Response
