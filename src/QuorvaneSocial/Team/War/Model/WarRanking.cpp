/*
 * Reads the "board" list into ranking entries and does no sorting of its own.
 */
#include "QuorvaneSocial/Team/War/Model/WarRanking.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

WarRanking WarRanking::FromJson(const nlohmann::json& json) {
    WarRanking ranking;
    platform::json_read::Read(json, "board", ranking.Board);
    return ranking;
}

}  // namespace QuorvaneSocial::Team::War::Model
