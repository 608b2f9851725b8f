#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The payload of an "acked" envelope. Its own payload stays as it came: for
// "history_delivered" it is a HistoryDeliveredPayload.
class AckPayloadWrapper {
public:
    std::optional<std::string> PayloadType;
    // Null when the acknowledgement had none.
    nlohmann::json Payload;
    // The envelope id of the acknowledged request.
    std::optional<std::string> SourceEventId;

    static AckPayloadWrapper FromJson(const nlohmann::json& json);
};
