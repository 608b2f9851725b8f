/*
 * Turns the text of the backend's open answer into a record. FromJsonText parses it and turns away
 * anything but an object; FromJson then reads the members by name onto a default-constructed
 * record. Free-form sections are kept as raw JSON, and three of them are checked for their kind
 * first.
 */
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"

#include "platform/JsonRead.h"

using platform::json_read::Read;
using platform::json_read::ReadRaw;

OpenResponse OpenResponse::FromJson(const nlohmann::json& json) {
    OpenResponse r;
    Read(json, "user_id", r.user_id);
    Read(json, "campaign_name", r.campaign_name);
    Read(json, "segment_name", r.segment_name);
    Read(json, "player_id", r.player_id);
    ReadRaw(json, "player_data", r.player_data);
    Read(json, "consent_required", r.consent_required);
    Read(json, "consent_status", r.consent_status);
    Read(json, "remote_config_version", r.remote_config_version);
    Read(json, "remote_config_json", r.remote_config_json);
    Read(json, "gdpr_body_text", r.gdpr_body_text);
    Read(json, "gdpr_option_1", r.gdpr_option_1);
    Read(json, "gdpr_option_2", r.gdpr_option_2);
    Read(json, "gdpr_option_3", r.gdpr_option_3);
    Read(json, "gdpr_option_1_data", r.gdpr_option_1_data);
    Read(json, "gdpr_option_2_data", r.gdpr_option_2_data);
    Read(json, "gdpr_option_3_data", r.gdpr_option_3_data);
    Read(json, "user_country", r.user_country);
    Read(json, "country", r.country);
    Read(json, "ad_config", r.ad_config);
    Read(json, "internal_config", r.internal_config);
    // Only an array replaces the default, so mirror_data is an array in every parsed response,
    // empty if nothing usable was sent.
    if (const nlohmann::json* mirror = platform::json_read::Member(json, "mirror_data"); mirror && mirror->is_array()) {
        r.mirror_data = *mirror;
    }
    // A null is taken over as well as an object, replacing the default empty object, so readers
    // must be ready for either. An array, number or text leaves the default in place. The age_gate
    // member below follows the same rule.
    if (const nlohmann::json* compliance = platform::json_read::Member(json, "compliance");
        compliance && (compliance->is_object() || compliance->is_null())) {
        r.compliance = *compliance;
    }
    Read(json, "hash", r.hash);
    Read(json, "server_time", r.server_time);
    if (const nlohmann::json* ageGate = platform::json_read::Member(json, "age_gate");
        ageGate && (ageGate->is_object() || ageGate->is_null())) {
        r.age_gate = *ageGate;
    }
    Read(json, "segment_config", r.segment_config);
    Read(json, "age_range_blocked", r.age_range_blocked);
    return r;
}

std::shared_ptr<OpenResponse> OpenResponse::FromJsonText(std::string_view text) {
    const std::optional<nlohmann::json> json = platform::json_read::ParseText(text);
    // The first test guards the dereference in the second. A text such as "[1]" is valid JSON but
    // still gives nullptr, so callers must check the result.
    if (!json || !json->is_object()) return nullptr;
    return std::make_shared<OpenResponse>(FromJson(*json));
}
