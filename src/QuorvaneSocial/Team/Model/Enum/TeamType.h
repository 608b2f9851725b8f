#pragma once

namespace QuorvaneSocial::Team::Model::Enum {

// Who may come in: anyone (OPEN), or whom a leader accepts (CLOSED). On the wire the
// number of "team_type".
enum class TeamType : int {
    OPEN = 0,
    CLOSED = 1,
};

}  // namespace QuorvaneSocial::Team::Model::Enum
