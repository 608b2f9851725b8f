#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::War::Model {

// One side's standing in one phase of a war: its score and its best player.
class WarTeamPhase {
public:
    std::optional<std::string> TeamId;
    std::int64_t PhaseScore = 0;
    std::optional<std::string> MvpSocialId;

    static WarTeamPhase FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
