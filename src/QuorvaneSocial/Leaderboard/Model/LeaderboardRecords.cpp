/*
 * Parses one board list into a shared vector of shared entries, and hands that vector out without
 * returning null.
 */
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardRecords.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Leaderboard::Model {

using platform::json_read::Member;
using platform::json_read::Read;

std::shared_ptr<LeaderboardRecords::Records> LeaderboardRecords::GetRecords() const {
    // An entry pushed into the fallback vector is not seen by the next GetRecords call, while one
    // pushed into records is.
    return records ? records : std::make_shared<Records>();
}

LeaderboardRecords LeaderboardRecords::FromJson(const nlohmann::json& json) {
    LeaderboardRecords list;
    Read(json, "next", list.next);
    if (const nlohmann::json* entries = Member(json, "records"); entries != nullptr && entries->is_array()) {
        auto records = std::make_shared<Records>();
        records->reserve(entries->size());
        for (const nlohmann::json& entry : *entries) {
            if (entry.is_object()) {
                records->push_back(
                    std::make_shared<QuorvaneSocial::Model::BoardPlayer>(QuorvaneSocial::Model::BoardPlayer::FromJson(entry)));
            }
        }
        // Set only when the reply has an array: [] gives an empty list, a missing key leaves
        // records null, and [{}, 5, {}] gives two entries.
        list.records = std::move(records);
    }
    return list;
}

}  // namespace QuorvaneSocial::Leaderboard::Model
