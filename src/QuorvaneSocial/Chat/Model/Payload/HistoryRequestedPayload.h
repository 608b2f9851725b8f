#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The "history_requested" payload; the history comes back as an acknowledgement
// whose payload type is "history_delivered".
class HistoryRequestedPayload {
public:
    // Absent: from the newest message.
    std::optional<std::string> FromMessageId;
    int Limit = 0;
    // A new GUID text made for this request.
    std::optional<std::string> RequestId;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
