/*
 * Writes the number of helps asked for, even when it is 0.
 */
#include "QuorvaneSocial/Chat/Model/Payload/RequestHelpPayload.h"

nlohmann::ordered_json RequestHelpPayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["requested"] = Requested;
    return json;
}
