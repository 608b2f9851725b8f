/*
 * Maps one player's score in a match between JSON and a struct. The profile is a shared pointer
 * that may be null, so it is written through Record and not by calling its ToJson directly.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentScoreUpdateWithInfo.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

using platform::json_read::Read;
using platform::json_write::Record;
using platform::json_write::Text;

TournamentScoreUpdateWithInfo TournamentScoreUpdateWithInfo::FromJson(const nlohmann::json& json) {
    TournamentScoreUpdateWithInfo update;
    Read(json, "score", update.Score);
    Read(json, "social_id", update.SocialId);
    Read(json, "player_info", update.PlayerInfo);
    return update;
}

nlohmann::ordered_json TournamentScoreUpdateWithInfo::ToJson() const {
    return {{"score", Score}, {"social_id", Text(SocialId)}, {"player_info", Record(PlayerInfo)}};
}

}  // namespace QuorvaneSocial::Tournament::Model
