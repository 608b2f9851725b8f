/*
 * Reads why a request was refused and the envelope id that ties the refusal to it.
 */
#include "QuorvaneSocial/Chat/Model/Payload/DeniedPayload.h"

#include "platform/JsonRead.h"

DeniedPayload DeniedPayload::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    DeniedPayload record;
    Read(json, "reason", record.Reason);
    Read(json, "source_event_id", record.SourceEventId);
    return record;
}
