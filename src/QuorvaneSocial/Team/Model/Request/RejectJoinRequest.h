#pragma once

#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// Turning down a player who asked to join.
class RejectJoinRequest : public TargetMemberRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
