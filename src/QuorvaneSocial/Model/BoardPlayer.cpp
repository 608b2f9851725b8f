/*
 * Copies, parses and writes board entries. FillSummary does the copying for both FillBaseData
 * overloads, and Clone builds on the entry overload, so a member added to FillSummary reaches all
 * three. A member kept out of it, as score is, needs its own line in Clone.
 */
#include "QuorvaneSocial/Model/BoardPlayer.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Model {

using platform::json_read::Read;
using platform::json_write::Record;
using platform::json_write::Text;

namespace {
// The seven members both FillBaseData forms copy.
template <typename Source>
void FillSummary(BoardPlayer& into, const Source& from) {
    into.playerName = from.playerName;
    // Turns an absent picture into "", so a filled or cloned entry writes "" where its source
    // would write null.
    into.profilePicture = from.profilePicture.value_or("");
    into.socialId = from.socialId;
    into.status = from.status;
    into.country = from.country;
    into.badge = from.badge;
    into.serverId = from.serverId;
}
}  // namespace

std::shared_ptr<TeamInfo> BoardPlayer::GetTeamInfo() const {
    // Callers can use the result without a null test. teamInfo itself stays absent, so ToJson
    // still writes null for it.
    return teamInfo ? teamInfo : std::make_shared<TeamInfo>();
}

void BoardPlayer::FillBaseData(const Player& player) { FillSummary(*this, player); }

void BoardPlayer::FillBaseData(const BoardPlayer& player) {
    FillSummary(*this, player);
    // Copies the pointer, so a team edit through one entry shows in the other. A source without a
    // team also clears the team this entry had.
    teamInfo = player.teamInfo;
}

BoardPlayer BoardPlayer::Clone() const {
    BoardPlayer copy;
    copy.FillBaseData(*this);
    // FillBaseData leaves score alone; without this line the clone of an entry with score 50 would
    // have 0.
    copy.score = score;
    return copy;
}

BoardPlayer BoardPlayer::FromJson(const nlohmann::json& json) {
    BoardPlayer player;
    Read(json, "player_name", player.playerName);
    Read(json, "country", player.country);
    Read(json, "social_id", player.socialId);
    Read(json, "profile_picture", player.profilePicture);
    Read(json, "status", player.status);
    Read(json, "badge", player.badge);
    Read(json, "score", player.score);
    Read(json, "server_id", player.serverId);
    Read(json, "team_info", player.teamInfo);
    return player;
}

nlohmann::ordered_json BoardPlayer::ToJson() const {
    // Each inner pair starts with a string, so nlohmann builds an object from the nested braces,
    // not an array.
    return {{"player_name", Text(playerName)},
            {"country", Text(country)},
            {"social_id", Text(socialId)},
            {"profile_picture", Text(profilePicture)},
            {"status", status},
            {"badge", badge},
            {"score", score},
            {"server_id", serverId},
            {"team_info", Record(teamInfo)}};
}

}  // namespace QuorvaneSocial::Model
