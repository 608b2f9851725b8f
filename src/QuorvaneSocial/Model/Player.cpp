/*
 * Looks up stats in a social profile, copies the profile and maps it to and from JSON.
 * FillBaseData is the one copy routine and Clone runs it on a blank player, so a new field has to
 * be added there as well as in FromJson and ToJson. GetStatValue reads just the local stats list,
 * while UpdateStatAsync only forwards to TeamService.
 */
#include "QuorvaneSocial/Model/Player.h"

#include <utility>

#include "QuorvaneSocial/Team/TeamService.h"
#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Model {

using platform::json_read::Read;
using platform::json_write::List;
using platform::json_write::Record;
using platform::json_write::Text;

std::int64_t Player::GetStatValue(const std::optional<std::string>& statMetaId) const {
    // The absent test has to come before the dereference. An empty id gives 0 even if some stat
    // carries an empty StatMetaId.
    if (!stats || !statMetaId || statMetaId->empty()) return 0;
    for (const Team::Model::MemberStat& stat : *stats) {
        // With two stats of the same id holding 3 and 5 the result is 3. A result of 0 can mean a
        // stored 0 as well as no match.
        if (stat.StatMetaId == statMetaId) return stat.Value;
    }
    return 0;
}

engine::Task<void> Player::UpdateStatAsync(std::optional<std::string> statMetaId, Team::Model::Enum::StatOp op,
                                           std::int64_t val) const {
    // No field of this player is passed on, so the same arguments make the same call whichever
    // record it is called on.
    return Team::TeamService::UpdatePlayerStatAsync(std::move(statMetaId), op, val);
}

void Player::FillBaseData(const Player& player) {
    playerName = player.playerName;
    country = player.country;
    socialId = player.socialId;
    // The one field that is not a plain copy: a source without a picture leaves "" here, which
    // ToJson writes as "" and not as null.
    profilePicture = player.profilePicture.value_or("");
    content = player.content;
    status = player.status;
    badge = player.badge;
    level = player.level;
    serverId = player.serverId;
    team = player.team;
    // Only the pointer is copied, so a stat edited in place through one player changes for its
    // copies too; give a player a new vector to separate them.
    stats = player.stats;
}

Player Player::Clone() const {
    Player copy;
    copy.FillBaseData(*this);
    return copy;
}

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
    // Text, Record and List write null for absent values, so the set of keys is the same for every
    // player.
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
