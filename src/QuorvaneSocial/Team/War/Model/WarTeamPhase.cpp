/*
 * Reads one side's standing in a phase; the score is kept in 64 bits and holds 0 before the read.
 */
#include "QuorvaneSocial/Team/War/Model/WarTeamPhase.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

using platform::json_read::Read;

WarTeamPhase WarTeamPhase::FromJson(const nlohmann::json& json) {
    WarTeamPhase side;
    Read(json, "team_id", side.TeamId);
    Read(json, "phase_score", side.PhaseScore);
    Read(json, "mvp_social_id", side.MvpSocialId);
    return side;
}

}  // namespace QuorvaneSocial::Team::War::Model
