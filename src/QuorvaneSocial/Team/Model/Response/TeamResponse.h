#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/TeamMemberResponse.h"
#include "QuorvaneSocial/Team/Model/TeamStat.h"

namespace QuorvaneSocial::Team::Model::Response {

// A team as the backend sends it, inside a player and on the team requests' own wire.
// TeamType holds the numbers of the team types.
class TeamResponse {
public:
    int Badge = 0;
    int Capacity = 0;
    std::optional<std::string> Description;
    std::optional<std::string> Name;
    int RequiredLevel = 0;
    int ServerId = 0;
    int Size = 0;
    std::optional<std::string> TeamId;
    std::vector<TeamMemberResponse> TeamMembers;
    int TeamType = 0;
    int OnlineCount = 0;
    std::optional<std::string> Country;
    std::shared_ptr<Model::TeamStat> TeamStat;

    static TeamResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model::Response
