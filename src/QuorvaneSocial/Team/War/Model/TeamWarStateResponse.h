#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/WarState.h"

namespace QuorvaneSocial::Team::War::Model {

// The reply of the war state and of adding a war score.
class TeamWarStateResponse {
public:
    std::shared_ptr<WarState> State;

    static TeamWarStateResponse FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
