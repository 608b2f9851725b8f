#pragma once

#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatEntry.h"
#include "QuorvaneSocial/Team/Model/Response/RecordList.h"

namespace QuorvaneSocial::Team::Model::Response {

// The players best at one stat, in the order the backend ranks them.
class PlayerTopStatResponse : public RecordList<PlayerTopStatResponse, PlayerTopStatEntry> {};

}  // namespace QuorvaneSocial::Team::Model::Response
