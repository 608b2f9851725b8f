/*
 * Turns a war reply into a typed object by handing the nested "state" value to the shared JSON
 * reader.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarStateResponse.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

TeamWarStateResponse TeamWarStateResponse::FromJson(const nlohmann::json& json) {
    TeamWarStateResponse response;
    platform::json_read::Read(json, "state", response.State);
    return response;
}

}  // namespace QuorvaneSocial::Team::War::Model
