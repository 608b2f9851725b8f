#pragma once

#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// Letting a player who asked in.
class AcceptJoinRequest : public TargetMemberRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
