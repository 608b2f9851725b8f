/*
 * Fills an honor from a JSON object, one field at a time, through the shared Read helper.
 */
#include "QuorvaneSocial/HonorWall/Honor.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::HonorWall {

using platform::json_read::Read;

Honor Honor::FromJson(const nlohmann::json& json) {
    // Starts from the defaults: 0 for the numbers, absent for the texts.
    Honor honor;
    Read(json, "id", honor.id);
    Read(json, "name", honor.name);
    Read(json, "description", honor.description);
    Read(json, "social_id", honor.social_id);
    Read(json, "player_name", honor.player_name);
    Read(json, "unlocked_at", honor.unlocked_at);
    return honor;
}

}  // namespace QuorvaneSocial::HonorWall
