#include "QuorvaneSocial/Model/Player.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Model {

using platform::json_read::Read;
using platform::json_write::List;
using platform::json_write::Record;
using platform::json_write::Text;

Player Player::FromJson(const nlohmann::json& json) {
    Player player;
    Read(json, "player_name", player.playerName);
    Read(json, "country", player.country);
    Read(json, "social_id", player.socialId);
    Read(json, "profile_picture", player.profilePicture);
    Read(json, "content", player.content);
    Read(json, "status", player.status);
    Read(json, "badge", player.badge);
    Read(json, "level", player.level);
    Read(json, "server_id", player.serverId);
    Read(json, "team", player.team);
    Read(json, "stats", player.stats);
    return player;
}

nlohmann::ordered_json Player::ToJson() const {
    return {{"player_name", Text(playerName)},
            {"country", Text(country)},
            {"social_id", Text(socialId)},
            {"profile_picture", Text(profilePicture)},
            {"content", Text(content)},
            {"status", status},
            {"badge", badge},
            {"level", level},
            {"server_id", serverId},
            {"team", Record(team)},
            {"stats", List(stats)}};
}

}  // namespace QuorvaneSocial::Model
