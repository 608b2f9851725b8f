#pragma once

#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

// Putting a member out of the team.
class KickMemberRequest : public TargetMemberRequest {};

}  // namespace QuorvaneSocial::Team::Model::Request
