/*
 * Reads the deleted message's id, the one field this record carries.
 */
#include "QuorvaneSocial/Chat/Model/Payload/DeletedMessagePayload.h"

#include "platform/JsonRead.h"

DeletedMessagePayload DeletedMessagePayload::FromJson(const nlohmann::json& json) {
    DeletedMessagePayload record;
    platform::json_read::Read(json, "id", record.Id);
    return record;
}
