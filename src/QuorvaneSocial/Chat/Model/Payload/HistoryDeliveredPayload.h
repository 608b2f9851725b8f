/*
 * Carries one batch of history; its entries have the same type as the message in created and
 * updated events.
 */
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Payload/MessageContentPayload.h"

class HistoryDeliveredPayload {
public:
    std::vector<MessageContentPayload> Messages;
    // More history exists before these messages.
    bool HasMore = false;

    static HistoryDeliveredPayload FromJson(const nlohmann::json& json);
};
