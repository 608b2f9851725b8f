#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// An outgoing envelope: one per websocket text frame.
class OutgoingMessageWrapper {
public:
    // A new GUID text made for this send; acknowledgements echo it as "source_event_id".
    std::optional<std::string> Id;
    std::optional<std::string> Type;
    // "team_" + team id, or "player_" + social id.
    std::optional<std::string> Channel;
    // The type's payload record, as its ToJson gives it; null leaves it out.
    nlohmann::ordered_json Payload;

    // Members in wire order; absent ones are left out.
    nlohmann::ordered_json ToJson() const;
    // Compact; text that is not valid UTF-8 is sent with replacement characters
    // instead of failing the send.
    std::string ToText() const;
};
