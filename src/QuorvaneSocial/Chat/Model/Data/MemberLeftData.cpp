/*
 * Reads the leaving member and the team id key by key, since MemberLeftData does not derive from
 * ChatActionData and so has no ReadActionFields.
 */
#include "QuorvaneSocial/Chat/Model/Data/MemberLeftData.h"

#include "platform/JsonRead.h"

MemberLeftData MemberLeftData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    MemberLeftData record;
    Read(json, "social_id", record.SocialId);
    Read(json, "player_name", record.PlayerName);
    Read(json, "profile_picture", record.ProfilePicture);
    Read(json, "team_id", record.TeamId);
    return record;
}
