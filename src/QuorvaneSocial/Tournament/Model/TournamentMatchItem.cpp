/*
 * Maps one recorded match between JSON and a struct. The four ids are plain ints that start at 0,
 * metadata and creation time are optional strings, and the score updates are a nested list whose
 * entries can carry a player profile.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentMatchItem.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

using platform::json_read::Read;
using platform::json_write::List;
using platform::json_write::Text;

TournamentMatchItem TournamentMatchItem::FromJson(const nlohmann::json& json) {
    TournamentMatchItem item;
    Read(json, "game_id", item.GameId);
    Read(json, "server_id", item.ServerId);
    Read(json, "tournament_id", item.TournamentId);
    Read(json, "schedule_id", item.ScheduleId);
    Read(json, "metadata", item.Metadata);
    Read(json, "score_updates", item.ScoreUpdates);
    // Kept as a string; nothing here parses it as a date, unlike the Unix seconds in
    // TournamentData.
    Read(json, "created_at", item.CreatedAt);
    return item;
}

nlohmann::ordered_json TournamentMatchItem::ToJson() const {
    return {{"game_id", GameId},
            {"server_id", ServerId},
            {"tournament_id", TournamentId},
            {"schedule_id", ScheduleId},
            {"metadata", Text(Metadata)},
            {"score_updates", List(ScoreUpdates)},
            {"created_at", Text(CreatedAt)}};
}

}  // namespace QuorvaneSocial::Tournament::Model
