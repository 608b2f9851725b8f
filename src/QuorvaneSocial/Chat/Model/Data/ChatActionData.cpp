/*
 * Reads the actor's and the target's optional texts from one JSON object, so that derived types
 * need not repeat the six keys.
 */
#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

#include "platform/JsonRead.h"

void ChatActionData::ReadActionFields(const nlohmann::json& json) {
    using platform::json_read::Read;
    Read(json, "social_id", SocialId);
    Read(json, "player_name", PlayerName);
    Read(json, "profile_picture", ProfilePicture);
    Read(json, "target_social_id", TargetSocialId);
    Read(json, "target_player_name", TargetPlayerName);
    Read(json, "target_profile_picture", TargetProfilePicture);
}
