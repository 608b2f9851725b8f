/*
 * Defines a plain value record of feature switches, consent texts, links and timings, whose
 * initial values describe a configuration before anything has been read into it.
 */
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The SDK's own switches from the open response.
class InternalConfig {
public:
    bool monitoring_enabled = false;
    bool crash_log_enabled = false;
    bool low_memory_logging_enabled = false;
    bool idfa_consent_enabled = false;
    std::string idfa_consent_type;
    float idfa_consent_delay = 0;  // seconds
    std::string idfa_consent_position;
    std::string consent_text_body;
    std::string consent_text_action_body;
    std::string consent_text_action_button;
    std::string terms_of_service_text;
    std::string terms_of_service_url;
    std::string privacy_policy_text;
    std::string privacy_policy_url;
    std::string min_app_version;
    // Five minutes by default: 300 / 60 = 5.
    float focus_interval = 300;  // seconds
    bool request_logic_enabled = false;
    bool reachability_check_enabled = false;
    bool memory_usage_enabled = false;
    bool storage_remote_enabled = false;
    bool helpshift_enabled = false;
    bool ads_disabled = false;
    // On by default, as is dynamic_events_enabled; the other switches start off. Changing an
    // initial value changes what every default-constructed record says.
    bool check_internet_connection = true;
    bool dynamic_events_enabled = true;

    static InternalConfig FromJson(const nlohmann::json& json);
};
