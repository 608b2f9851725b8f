#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Model/TeamInfo.h"

namespace QuorvaneSocial::Model {

// One entry of a leaderboard or tournament board: the player's public summary, a
// score and the player's team. A new one has every text absent, every number 0 and no
// team info. teamInfo is shared by the copies made with FillBaseData(BoardPlayer).
class BoardPlayer {
public:
    std::optional<std::string> playerName;
    std::optional<std::string> country;
    std::optional<std::string> socialId;
    std::optional<std::string> profilePicture;
    int status = 0;
    int badge = 0;
    int score = 0;
    int serverId = 0;
    std::shared_ptr<TeamInfo> teamInfo;

    // teamInfo, or (when it is absent) a new one with both texts "", which is not kept.
    std::shared_ptr<TeamInfo> GetTeamInfo() const;
    // The player's name, picture (absent as ""), social id, status, country, badge and
    // server id; score and teamInfo stay.
    void FillBaseData(const Player& player);
    // The same seven from another entry, and its teamInfo (shared); score stays.
    void FillBaseData(const BoardPlayer& player);
    // A new entry filled from this one, score included.
    BoardPlayer Clone() const;

    // Lenient (platform/JsonRead.h).
    static BoardPlayer FromJson(const nlohmann::json& json);
    // Every member in order; absent texts and teamInfo as null.
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Model
