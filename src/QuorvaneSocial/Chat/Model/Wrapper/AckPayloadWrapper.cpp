/*
 * Reads an acknowledgement and the id of the event it answers.
 */
#include "QuorvaneSocial/Chat/Model/Wrapper/AckPayloadWrapper.h"

#include "platform/JsonRead.h"

AckPayloadWrapper AckPayloadWrapper::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    AckPayloadWrapper record;
    Read(json, "payload_type", record.PayloadType);
    // Read through ReadRaw, unlike its neighbours, because the payload's shape depends on
    // payload_type.
    platform::json_read::ReadRaw(json, "payload", record.Payload);
    Read(json, "source_event_id", record.SourceEventId);
    return record;
}
