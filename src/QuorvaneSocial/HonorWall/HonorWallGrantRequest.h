#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::HonorWall {

// The body of a grant: the common fields, "request_id", then the honor's "id".
class HonorWallGrantRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int id = 0;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteSocialBaseFields(json);
        json["id"] = id;
        return json;
    }
};

}  // namespace QuorvaneSocial::HonorWall
