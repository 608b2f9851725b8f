/*
 * Reads a reward's id, receiver limit and claimers from one JSON object into a record returned by
 * value.
 */
#include "QuorvaneSocial/Chat/Model/Data/RewardData.h"

#include "platform/JsonRead.h"

RewardData RewardData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    RewardData record;
    Read(json, "reward_id", record.RewardId);
    Read(json, "max_receiver", record.MaxReceiver);
    Read(json, "receivers", record.Receivers);
    return record;
}
