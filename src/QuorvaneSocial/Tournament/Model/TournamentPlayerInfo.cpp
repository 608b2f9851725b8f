/*
 * Maps a player's displayed profile between JSON and a struct. Name, picture and country are
 * optional strings and go out through Text, while status, badge and level are plain ints, so an
 * unset one is written as 0 and cannot be told from a real 0.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentPlayerInfo.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

using platform::json_read::Read;
using platform::json_write::Text;

TournamentPlayerInfo TournamentPlayerInfo::FromJson(const nlohmann::json& json) {
    TournamentPlayerInfo info;
    Read(json, "player_name", info.PlayerName);
    Read(json, "profile_picture", info.ProfilePicture);
    Read(json, "status", info.Status);
    Read(json, "badge", info.Badge);
    Read(json, "country", info.Country);
    Read(json, "level", info.Level);
    return info;
}

nlohmann::ordered_json TournamentPlayerInfo::ToJson() const {
    return {{"player_name", Text(PlayerName)}, {"profile_picture", Text(ProfilePicture)},
            {"status", Status},                {"badge", Badge},
            {"country", Text(Country)},        {"level", Level}};
}

}  // namespace QuorvaneSocial::Tournament::Model
