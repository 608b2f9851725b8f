/*
 * Builds a reward from one JSON object; a fresh one starts unclaimed with a goal of 0 before the
 * keys are read.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventReward.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

using platform::json_read::Read;

TeamCoopEventReward TeamCoopEventReward::FromJson(const nlohmann::json& json) {
    TeamCoopEventReward reward;
    Read(json, "reward_id", reward.RewardId);
    Read(json, "goal", reward.Goal);
    Read(json, "claimed", reward.Claimed);
    return reward;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
