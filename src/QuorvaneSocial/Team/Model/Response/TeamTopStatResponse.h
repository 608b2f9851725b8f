#pragma once

#include "QuorvaneSocial/Team/Model/Response/TeamTopStatEntry.h"
#include "QuorvaneSocial/Team/Model/Response/RecordList.h"

namespace QuorvaneSocial::Team::Model::Response {

// The teams best at one stat, in the order the backend ranks them.
class TeamTopStatResponse : public RecordList<TeamTopStatResponse, TeamTopStatEntry> {};

}  // namespace QuorvaneSocial::Team::Model::Response
