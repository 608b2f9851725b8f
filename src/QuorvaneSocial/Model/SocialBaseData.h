#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/BaseData.h"

namespace QuorvaneSocial::Model {

// The body base of the social requests: the common fields, filled for the SDK core's
// current session when the record is made, then "request_id", the Unix ms of that
// moment on the engine's clock (two bodies made in one millisecond share it).
class SocialBaseData : public BaseData {
public:
    SocialBaseData();

    std::int64_t requestId = 0;

    nlohmann::ordered_json ToJson() const override;

    // The start time of the SDK core's current session, the session id of every social
    // body; 0 without a core (FillBaseData then reports the missing core itself).
    static std::int64_t CurrentSessionStartTime();

protected:
    // The base fields and "request_id", for records that add members after them.
    void WriteSocialBaseFields(nlohmann::ordered_json& json) const;
};

}  // namespace QuorvaneSocial::Model
