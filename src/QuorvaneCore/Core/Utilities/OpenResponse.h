#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/AdConfig.h"
#include "QuorvaneCore/Core/Utilities/ConfigResponse.h"
#include "QuorvaneCore/Core/Utilities/InternalConfig.h"
#include "QuorvaneCore/Core/Utilities/SegmentConfig.h"

// The SDK backend's answer to the open call. The sections are shared with their
// readers and may be absent (the backend sends null); every reader checks. The
// consent, compliance, player and age records belong to the core's open call and
// are kept here as sent.
class OpenResponse {
public:
    std::string user_id;
    std::string campaign_name;
    std::string segment_name;
    std::string player_id;
    nlohmann::json player_data;
    bool consent_required = false;
    std::string consent_status;
    std::string remote_config_version;
    // A ConfigResponse as JSON inside this text, for RemoteConfig::Init.
    std::string remote_config_json = ConfigResponse::EmptyJson();
    std::string gdpr_body_text;
    std::string gdpr_option_1;
    std::string gdpr_option_2;
    std::string gdpr_option_3;
    std::string gdpr_option_1_data;
    std::string gdpr_option_2_data;
    std::string gdpr_option_3_data;
    std::string user_country;
    std::string country;
    std::shared_ptr<AdConfig> ad_config = std::make_shared<AdConfig>();
    std::shared_ptr<InternalConfig> internal_config = std::make_shared<InternalConfig>();
    nlohmann::json mirror_data = nlohmann::json::array();
    nlohmann::json compliance = nlohmann::json::object();
    std::string hash;
    std::int64_t server_time = 0;
    nlohmann::json age_gate = nlohmann::json::object();
    std::shared_ptr<SegmentConfig> segment_config = std::make_shared<SegmentConfig>();
    bool age_range_blocked = false;

    static OpenResponse FromJson(const nlohmann::json& json);
    // nullptr when the text is not a JSON object.
    static std::shared_ptr<OpenResponse> FromJsonText(std::string_view text);
};
