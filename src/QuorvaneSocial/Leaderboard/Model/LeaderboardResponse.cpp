/*
 * Fills a default response key by key from a flat entry. Score and status start at 0 and the texts
 * absent, and a key that the lenient Read cannot use leaves that start value in place.
 */
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardResponse.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Leaderboard::Model {

using platform::json_read::Read;

LeaderboardResponse LeaderboardResponse::FromJson(const nlohmann::json& json) {
    LeaderboardResponse response;
    Read(json, "score", response.score);
    Read(json, "status", response.status);
    Read(json, "social_id", response.socialId);
    Read(json, "player_name", response.playerName);
    Read(json, "profile_picture", response.profilePicture);
    Read(json, "team_id", response.teamId);
    Read(json, "team_name", response.teamName);
    return response;
}

}  // namespace QuorvaneSocial::Leaderboard::Model
