#pragma once

#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// Taking a step of rank from a member.
class DemoteMemberRequest : public TargetMemberRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
