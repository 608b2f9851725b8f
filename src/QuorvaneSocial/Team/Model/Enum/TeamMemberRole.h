#pragma once

namespace QuorvaneSocial::Team::Model::Enum {

// A member's standing in a team; on the wire the number of the member's "role".
enum class TeamMemberRole : int {
    REQUESTED = 0,  // asked to join, not yet a member
    MEMBER = 1,
    COLEADER = 2,
    LEADER = 3,
};

}  // namespace QuorvaneSocial::Team::Model::Enum
