#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/BoardPlayer.h"

namespace QuorvaneSocial::Leaderboard::Model {

// One list of a board: its entries, each shared so that the player's own entry can
// stand in it, and "next", the Unix seconds of the list's next scheduled reset (0 for
// a board without a schedule).
class LeaderboardRecords {
public:
    using Records = std::vector<std::shared_ptr<QuorvaneSocial::Model::BoardPlayer>>;

    std::int64_t next = 0;
    std::shared_ptr<Records> records;

    // records, or a new empty list (not kept) when there are none.
    std::shared_ptr<Records> GetRecords() const;

    // Lenient; entries that are not objects are dropped, null leaves records absent.
    static LeaderboardRecords FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Leaderboard::Model
