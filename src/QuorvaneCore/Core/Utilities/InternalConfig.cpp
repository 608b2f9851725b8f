/*
 * Fills the record of switches from a JSON object, one named member at a time. It starts from a
 * default-constructed record, so the header's initial values are what each field holds before its
 * read. The reads do not depend on one another, and their order carries no meaning.
 */
#include "QuorvaneCore/Core/Utilities/InternalConfig.h"

#include "platform/JsonRead.h"

using platform::json_read::Read;

InternalConfig InternalConfig::FromJson(const nlohmann::json& json) {
    InternalConfig c;
    // The compiler does not check the member name against the field. A new switch needs a field
    // with its default in the header and a matching read here.
    Read(json, "monitoring_enabled", c.monitoring_enabled);
    Read(json, "crash_log_enabled", c.crash_log_enabled);
    Read(json, "low_memory_logging_enabled", c.low_memory_logging_enabled);
    Read(json, "idfa_consent_enabled", c.idfa_consent_enabled);
    Read(json, "idfa_consent_type", c.idfa_consent_type);
    Read(json, "idfa_consent_delay", c.idfa_consent_delay);
    Read(json, "idfa_consent_position", c.idfa_consent_position);
    Read(json, "consent_text_body", c.consent_text_body);
    Read(json, "consent_text_action_body", c.consent_text_action_body);
    Read(json, "consent_text_action_button", c.consent_text_action_button);
    Read(json, "terms_of_service_text", c.terms_of_service_text);
    Read(json, "terms_of_service_url", c.terms_of_service_url);
    Read(json, "privacy_policy_text", c.privacy_policy_text);
    Read(json, "privacy_policy_url", c.privacy_policy_url);
    Read(json, "min_app_version", c.min_app_version);
    Read(json, "focus_interval", c.focus_interval);
    Read(json, "request_logic_enabled", c.request_logic_enabled);
    Read(json, "reachability_check_enabled", c.reachability_check_enabled);
    Read(json, "memory_usage_enabled", c.memory_usage_enabled);
    Read(json, "storage_remote_enabled", c.storage_remote_enabled);
    Read(json, "helpshift_enabled", c.helpshift_enabled);
    Read(json, "ads_disabled", c.ads_disabled);
    // This field and dynamic_events_enabled are true before their reads, unlike the other
    // switches.
    Read(json, "check_internet_connection", c.check_internet_connection);
    Read(json, "dynamic_events_enabled", c.dynamic_events_enabled);
    return c;
}
