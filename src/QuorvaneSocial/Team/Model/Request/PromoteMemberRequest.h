#pragma once

#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// Making a member a co-leader (or a co-leader the leader).
class PromoteMemberRequest : public TargetMemberRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
