#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::Model {

// One goal of a team's stats, with its progress.
class Objective {
public:
    std::optional<std::string> Id;
    std::optional<std::string> Name;
    std::optional<std::string> Description;
    std::int64_t Value = 0;
    std::int64_t Goal = 0;
    std::int64_t EndDate = 0;

    static Objective FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model
