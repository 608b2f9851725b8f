/*
 * Copies the fields to save out of a player at construction and writes them after the social base
 * fields. Later changes to that player do not reach the body.
 */
#include "QuorvaneSocial/Model/PlayerUpdateRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Model {

using platform::json_write::Text;

PlayerUpdateRequest::PlayerUpdateRequest(const Player& player)
    : playerName(player.playerName),
      profilePicture(player.profilePicture),
      content(player.content),
      status(player.status),
      badge(player.badge),
      level(player.level) {}

nlohmann::ordered_json PlayerUpdateRequest::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    WriteSocialBaseFields(json);
    // An absent text is sent as null, not left out, so all six keys go out even when one value
    // changed.
    json["player_name"] = Text(playerName);
    json["profile_picture"] = Text(profilePicture);
    json["content"] = Text(content);
    json["status"] = status;
    json["badge"] = badge;
    json["level"] = level;
    return json;
}

}  // namespace QuorvaneSocial::Model
