/*
 * Reads the asking player's id, name and picture from JSON; unlike the action records, this one
 * has no target player.
 */
#include "QuorvaneSocial/Chat/Model/Data/JoinRequestData.h"

#include "platform/JsonRead.h"

JoinRequestData JoinRequestData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    JoinRequestData record;
    Read(json, "social_id", record.SocialId);
    Read(json, "player_name", record.PlayerName);
    Read(json, "profile_picture", record.ProfilePicture);
    return record;
}
