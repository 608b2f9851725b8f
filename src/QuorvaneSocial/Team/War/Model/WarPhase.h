#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/WarTeamPhase.h"

namespace QuorvaneSocial::Team::War::Model {

// One phase of a war, the player's side (Mine) against the other (Enemy).
class WarPhase {
public:
    int Phase = 0;
    std::optional<std::string> PhaseEndsAt;
    std::shared_ptr<WarTeamPhase> Mine;
    std::shared_ptr<WarTeamPhase> Enemy;

    static WarPhase FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
