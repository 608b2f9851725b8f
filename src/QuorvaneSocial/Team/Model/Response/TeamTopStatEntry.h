#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"

namespace QuorvaneSocial::Team::Model::Response {

// One team's value of a stat in a top-stat list.
class TeamTopStatEntry {
public:
    std::optional<std::string> Name;
    std::optional<std::string> StatMetaId;
    std::int64_t ScheduleId = 0;
    std::optional<std::string> Dimension;
    std::int64_t Value = 0;
    std::shared_ptr<TeamResponse> Team;

    static TeamTopStatEntry FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::Model::Response
