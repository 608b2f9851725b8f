/*
 * Parses one server message. The sender's details lie flat beside the message's own fields, while
 * the data of its kind is nested under "payload" and goes into SpecificPayload. PayloadType is not
 * lowercased here; MessagePayload::Has and ChatMessage::FromPayload do that when they compare it.
 */
#include "QuorvaneSocial/Chat/Model/Payload/MessageContentPayload.h"

#include "platform/JsonRead.h"

MessageContentPayload MessageContentPayload::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    MessageContentPayload record;
    Read(json, "id", record.Id);
    Read(json, "sender", record.SenderId);
    Read(json, "sender_name", record.SenderName);
    Read(json, "sender_profile_picture", record.SenderProfilePicture);
    Read(json, "sender_status", record.SenderStatus);
    Read(json, "sender_badge", record.SenderBadge);
    Read(json, "sender_level", record.SenderLevel);
    Read(json, "payload_type", record.PayloadType);
    Read(json, "payload", record.SpecificPayload);
    Read(json, "created_at", record.CreatedAt);
    Read(json, "updated_at", record.UpdatedAt);
    Read(json, "version", record.Version);
    Read(json, "deleted_at", record.DeletedAt);
    return record;
}
