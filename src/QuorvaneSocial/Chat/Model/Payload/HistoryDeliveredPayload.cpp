/*
 * Reads a batch of history messages and the flag that tells whether more history lies before them.
 */
#include "QuorvaneSocial/Chat/Model/Payload/HistoryDeliveredPayload.h"

#include "platform/JsonRead.h"

HistoryDeliveredPayload HistoryDeliveredPayload::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    HistoryDeliveredPayload record;
    Read(json, "messages", record.Messages);
    Read(json, "has_more", record.HasMore);
    return record;
}
