#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Inbox/Model/InboxItem.h"
#include "platform/JsonRead.h"

namespace QuorvaneSocial::Inbox::Model::Response {

// The reply of the inbox fetch. Items is absent when the reply had none (or null);
// entries that are not objects are passed over.
class InboxResponse {
public:
    std::shared_ptr<std::vector<InboxItem>> Items;

    static InboxResponse FromJson(const nlohmann::json& json) {
        InboxResponse response;
        platform::json_read::Read(json, "items", response.Items);
        return response;
    }
};

}  // namespace QuorvaneSocial::Inbox::Model::Response
