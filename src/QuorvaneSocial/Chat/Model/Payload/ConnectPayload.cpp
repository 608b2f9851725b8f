/*
 * Returns an explicit object, because a default-constructed JSON value would serialize as null.
 */
#include "QuorvaneSocial/Chat/Model/Payload/ConnectPayload.h"

nlohmann::ordered_json ConnectPayload::ToJson() const {
    return nlohmann::ordered_json::object();
}
