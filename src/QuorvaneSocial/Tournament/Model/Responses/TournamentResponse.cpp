/*
 * Converts one player's standing to and from JSON, using the same seven keys in both directions,
 * so a renamed or added field has to be changed in both methods.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

using platform::json_read::Read;
using platform::json_write::Text;

TournamentResponse TournamentResponse::FromJson(const nlohmann::json& json) {
    TournamentResponse response;
    Read(json, "score", response.score);
    Read(json, "status", response.status);
    Read(json, "social_id", response.socialId);
    Read(json, "player_name", response.playerName);
    Read(json, "profile_picture", response.profilePicture);
    Read(json, "team_id", response.teamId);
    Read(json, "team_name", response.teamName);
    return response;
}

// Each inner pair starts with a text, which is why the library builds an object here. The score
// and status are written even when they are 0.
nlohmann::ordered_json TournamentResponse::ToJson() const {
    return {{"score", score},
            {"status", status},
            {"social_id", Text(socialId)},
            {"player_name", Text(playerName)},
            {"profile_picture", Text(profilePicture)},
            {"team_id", Text(teamId)},
            {"team_name", Text(teamName)}};
}

}  // namespace QuorvaneSocial::Tournament::Model
