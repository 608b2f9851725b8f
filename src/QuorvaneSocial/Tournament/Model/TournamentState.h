#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament {

// Sent and read as its number under "state". A number outside the list is kept as it
// came, so a newer backend's state survives a store round trip.
enum class TournamentState : int { Pending = 0, Running = 1, Completed = 2 };

// Leniently, as platform/JsonRead.h reads an int.
inline void ReadState(const nlohmann::json& json, std::string_view key, TournamentState& out) {
    int state = static_cast<int>(out);
    platform::json_read::Read(json, key, state);
    out = static_cast<TournamentState>(state);
}

}  // namespace QuorvaneSocial::Tournament
