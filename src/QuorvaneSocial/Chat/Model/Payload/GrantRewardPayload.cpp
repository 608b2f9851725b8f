/*
 * Writes a reward grant; max_receiver goes out even when it is 0, while an absent reward id is
 * left out.
 */
#include "QuorvaneSocial/Chat/Model/Payload/GrantRewardPayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json GrantRewardPayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["max_receiver"] = MaxReceiver;
    ChatWireType::WriteIfPresent(json, "reward_id", RewardId);
    return json;
}
