/*
 * Maps a player's short profile to and from JSON, the record that TeamMemberResponse carries under
 * "player_info".
 */
#include "QuorvaneSocial/Team/Model/PlayerInfo.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model {

using platform::json_read::Read;
using platform::json_write::Text;

PlayerInfo PlayerInfo::FromJson(const nlohmann::json& json) {
    PlayerInfo info;
    Read(json, "player_name", info.PlayerName);
    Read(json, "profile_picture", info.ProfilePicture);
    Read(json, "status", info.Status);
    Read(json, "badge", info.Badge);
    Read(json, "country", info.Country);
    Read(json, "level", info.Level);
    Read(json, "is_online", info.IsOnline);
    Read(json, "last_seen", info.LastSeen);
    return info;
}

// Every key is written, whether or not its member was ever filled: a fresh PlayerInfo gives status
// 0, level 0 and is_online false. The optional strings go through Text, while numbers and the flag
// go in directly.
nlohmann::ordered_json PlayerInfo::ToJson() const {
    return {{"player_name", Text(PlayerName)},
            {"profile_picture", Text(ProfilePicture)},
            {"status", Status},
            {"badge", Badge},
            {"country", Text(Country)},
            {"level", Level},
            {"is_online", IsOnline},
            {"last_seen", LastSeen}};
}

}  // namespace QuorvaneSocial::Team::Model
