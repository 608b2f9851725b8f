/*
 * Builds a member from one JSON object, starting from the header's defaults and reading each named
 * key into the field of matching type.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventMember.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

using platform::json_read::Read;

TeamCoopEventMember TeamCoopEventMember::FromJson(const nlohmann::json& json) {
    TeamCoopEventMember member;
    Read(json, "social_id", member.SocialId);
    Read(json, "score", member.Score);
    Read(json, "player_info", member.PlayerInfo);
    return member;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
