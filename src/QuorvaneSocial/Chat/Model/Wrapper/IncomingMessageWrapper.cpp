/*
 * Copies id, type and channel into optional fields and keeps the payload as raw JSON, to be read
 * once the type is known.
 */
#include "QuorvaneSocial/Chat/Model/Wrapper/IncomingMessageWrapper.h"

#include "platform/JsonRead.h"

IncomingMessageWrapper IncomingMessageWrapper::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    IncomingMessageWrapper record;
    Read(json, "id", record.Id);
    Read(json, "type", record.Type);
    Read(json, "channel", record.Channel);
    platform::json_read::ReadRaw(json, "payload", record.Payload);
    return record;
}
