#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::War::Model {

// One player's score on a war ranking.
class WarRankingEntry {
public:
    std::optional<std::string> SocialId;
    std::int64_t Score = 0;

    static WarRankingEntry FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
