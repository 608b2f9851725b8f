#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentData.h"

namespace QuorvaneSocial::Tournament {

// The tournaments on offer and the backend's clock (Unix seconds) when it answered.
class TournamentsResponse {
public:
    std::int64_t serverTime = 0;
    std::vector<TournamentData> tournaments;

    static TournamentsResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament
