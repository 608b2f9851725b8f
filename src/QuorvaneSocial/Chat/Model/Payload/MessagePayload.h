#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Data/HelpRequestData.h"
#include "QuorvaneSocial/Chat/Model/Data/JoinAcceptData.h"
#include "QuorvaneSocial/Chat/Model/Data/JoinRejectData.h"
#include "QuorvaneSocial/Chat/Model/Data/JoinRequestData.h"
#include "QuorvaneSocial/Chat/Model/Data/KickData.h"
#include "QuorvaneSocial/Chat/Model/Data/MemberLeftData.h"
#include "QuorvaneSocial/Chat/Model/Data/MemberRoleUpdatedData.h"
#include "QuorvaneSocial/Chat/Model/Data/RewardData.h"

// One member per message kind; the one that "payload_type" names carries the data, the
// others are normally absent.
class MessagePayload {
public:
    std::optional<std::string> TextMessage;
    std::shared_ptr<HelpRequestData> HelpRequest;
    std::shared_ptr<RewardData> Reward;
    std::shared_ptr<JoinRequestData> JoinRequest;
    std::shared_ptr<JoinAcceptData> JoinAccept;
    std::shared_ptr<JoinRejectData> JoinReject;
    std::shared_ptr<KickData> Kick;
    std::shared_ptr<MemberLeftData> MemberLeft;
    std::shared_ptr<MemberRoleUpdatedData> MemberRoleUpdated;

    // Whether the member of that kind (any case) is present; false for an unknown kind.
    bool Has(std::string_view payloadType) const;

    static MessagePayload FromJson(const nlohmann::json& json);
};
