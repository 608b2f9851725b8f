#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentPlayerInfo.h"

namespace QuorvaneSocial::Tournament::Model {

// One player's score in a listed match, with the player's profile (absent when the
// reply has none).
class TournamentScoreUpdateWithInfo {
public:
    int Score = 0;
    std::optional<std::string> SocialId;
    std::shared_ptr<TournamentPlayerInfo> PlayerInfo;

    static TournamentScoreUpdateWithInfo FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
