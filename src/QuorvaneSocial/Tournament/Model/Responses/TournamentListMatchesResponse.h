#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentMatchItem.h"

namespace QuorvaneSocial::Tournament::Model {

// A run's recorded matches, in an envelope (the match list request itself gets a bare list).
class TournamentListMatchesResponse {
public:
    std::vector<TournamentMatchItem> Matches;

    static TournamentListMatchesResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
