#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Payload/MessagePayload.h"

// One chat message as the server keeps it. Times and versions are the server's own
// numbers: the client carries them and orders by them.
class MessageContentPayload {
public:
    std::optional<std::string> Id;
    // A member's social id, or one of the system senders "dashboard-admin" and "system-admin".
    std::optional<std::string> SenderId;
    std::optional<std::string> SenderName;
    std::optional<std::string> SenderProfilePicture;
    int SenderStatus = 0;
    int SenderBadge = 0;
    int SenderLevel = 0;
    // The message kind ("text" ...), in whatever case the server wrote it.
    std::optional<std::string> PayloadType;
    std::shared_ptr<MessagePayload> SpecificPayload;
    std::int64_t CreatedAt = 0;
    std::int64_t UpdatedAt = 0;
    std::int64_t Version = 0;
    // Absent while the message is not deleted.
    std::optional<std::int64_t> DeletedAt;

    static MessageContentPayload FromJson(const nlohmann::json& json);
};
