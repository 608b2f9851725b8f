#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/MemberStat.h"
#include "QuorvaneSocial/Team/Model/PlayerInfo.h"

namespace QuorvaneSocial::Team::Model {

// One member of a team as the backend sends it. Role holds the numbers of the team
// member roles.
class TeamMemberResponse {
public:
    int Helps = 0;
    std::shared_ptr<Model::PlayerInfo> PlayerInfo;
    int Role = 0;
    int Score = 0;
    int Score2 = 0;
    std::optional<std::string> SocialId;
    std::optional<std::string> TeamId;
    int Status = 0;
    std::vector<MemberStat> Stats;

    static TeamMemberResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model
