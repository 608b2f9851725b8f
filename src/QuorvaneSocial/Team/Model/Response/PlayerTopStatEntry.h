#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"

namespace QuorvaneSocial::Team::Model::Response {

// One player's value of a stat in a top-stat list.
class PlayerTopStatEntry {
public:
    std::optional<std::string> Name;
    std::optional<std::string> StatMetaId;
    std::int64_t ScheduleId = 0;
    std::optional<std::string> Dimension;
    std::int64_t Value = 0;
    std::shared_ptr<QuorvaneSocial::Model::Player> Player;

    static PlayerTopStatEntry FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::Model::Response
