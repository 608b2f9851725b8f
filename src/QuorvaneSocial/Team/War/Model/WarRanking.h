#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/WarRankingEntry.h"

namespace QuorvaneSocial::Team::War::Model {

// A war's (or a phase's) players in the order the backend ranks them.
class WarRanking {
public:
    std::vector<WarRankingEntry> Board;

    static WarRanking FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
