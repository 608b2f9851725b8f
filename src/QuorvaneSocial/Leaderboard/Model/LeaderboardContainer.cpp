/*
 * Turns a board fetch reply into a country and two record lists, passing each list object on to
 * LeaderboardRecords::FromJson.
 */
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardContainer.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Leaderboard::Model {

using platform::json_read::Member;
using platform::json_read::Read;

LeaderboardContainer LeaderboardContainer::FromJson(const nlohmann::json& json) {
    LeaderboardContainer container;
    Read(json, "country", container.country);
    // A list sent as null or as an array fails the is_object test and keeps its default, so the
    // nested parser is given objects only.
    if (const nlohmann::json* list = Member(json, "global"); list != nullptr && list->is_object()) {
        container.global = LeaderboardRecords::FromJson(*list);
    }
    if (const nlohmann::json* list = Member(json, "local"); list != nullptr && list->is_object()) {
        container.local = LeaderboardRecords::FromJson(*list);
    }
    return container;
}

}  // namespace QuorvaneSocial::Leaderboard::Model
