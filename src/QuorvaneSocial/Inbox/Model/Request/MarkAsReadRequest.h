#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Inbox::Model::Request {

// The body of mark-as-read: the common fields, "request_id", then the item's "id".
class MarkAsReadRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int Id = 0;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteSocialBaseFields(json);
        json["id"] = Id;
        return json;
    }
};

}  // namespace QuorvaneSocial::Inbox::Model::Request
