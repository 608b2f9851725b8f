/*
 * Reads one ranking row; the score lands in a 64-bit integer that holds 0 before the read.
 */
#include "QuorvaneSocial/Team/War/Model/WarRankingEntry.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

using platform::json_read::Read;

WarRankingEntry WarRankingEntry::FromJson(const nlohmann::json& json) {
    WarRankingEntry entry;
    Read(json, "social_id", entry.SocialId);
    Read(json, "score", entry.Score);
    return entry;
}

}  // namespace QuorvaneSocial::Team::War::Model
