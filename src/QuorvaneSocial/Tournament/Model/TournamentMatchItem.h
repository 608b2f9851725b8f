#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentScoreUpdateWithInfo.h"

namespace QuorvaneSocial::Tournament::Model {

// One recorded match of a tournament, as the match list reply gives it.
class TournamentMatchItem {
public:
    int GameId = 0;
    int ServerId = 0;
    int TournamentId = 0;
    int ScheduleId = 0;
    std::optional<std::string> Metadata;
    std::vector<TournamentScoreUpdateWithInfo> ScoreUpdates;
    std::optional<std::string> CreatedAt;

    static TournamentMatchItem FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
