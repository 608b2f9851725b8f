#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The envelope of a request that carries another record as JSON text, with the
// session it belongs to and how it was delivered.
class QuorvaneData {
public:
    // The inner record's JSON text.
    std::string data;
    // The session's start time (Unix ms), its id.
    std::int64_t current_session_id = 0;
    bool is_offline = false;
    bool is_fail = false;

    // Every member in declaration order.
    nlohmann::ordered_json ToJson() const;
};
