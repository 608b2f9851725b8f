/*
 * Turns the backend's ad JSON into typed settings and looks up list values among them. Each
 * FromJson starts from an object holding the member defaults and fills it key by key; nested
 * waterfalls, slots and parameters are read through the same Read call as plain values. The key
 * strings are the names used in the JSON, so renaming a member must not change them.
 */
#include "QuorvaneCore/Core/Utilities/AdConfig.h"

#include "platform/JsonRead.h"

using platform::json_read::Read;

AdConfig::PostbidAdunitConfig AdConfig::PostbidAdunitConfig::FromJson(const nlohmann::json& json) {
    PostbidAdunitConfig unit;
    Read(json, "enabled", unit.enabled);
    Read(json, "multiplier", unit.multiplier);
    Read(json, "max_retry", unit.max_retry);
    Read(json, "max_consecutive_fail_cycles", unit.max_consecutive_fail_cycles);
    Read(json, "order", unit.order);
    Read(json, "min_multiplier", unit.min_multiplier);
    Read(json, "max_multiplier", unit.max_multiplier);
    Read(json, "step_up", unit.step_up);
    Read(json, "step_down", unit.step_down);
    return unit;
}

AdConfig::PostbidAdunitsConfig AdConfig::PostbidAdunitsConfig::FromJson(const nlohmann::json& json) {
    PostbidAdunitsConfig chain;
    Read(json, "enabled", chain.enabled);
    Read(json, "disable_unit_after_consecutive_fail_cycles", chain.disable_unit_after_consecutive_fail_cycles);
    Read(json, "persist_dynamic_multiplier", chain.persist_dynamic_multiplier);
    Read(json, "fail_apply_next_cycle", chain.fail_apply_next_cycle);
    Read(json, "mid_mult_retries", chain.mid_mult_retries);
    // The slots are shared pointers so that an absent one can be told apart from one sent with its
    // values at 0 or false.
    Read(json, "adunit_a", chain.adunit_a);
    Read(json, "adunit_b", chain.adunit_b);
    Read(json, "adunit_c", chain.adunit_c);
    return chain;
}

AdConfig AdConfig::FromJson(const nlohmann::json& json) {
    AdConfig config;
    Read(json, "mopub_keyword", config.mopub_keyword);
    Read(json, "ad_callback_logs", config.ad_callback_logs);
    Read(json, "ad_event_enabled", config.ad_event_enabled);
    Read(json, "backup_ads_enabled", config.backup_ads_enabled);
    Read(json, "backup_interstitial_ad_unit", config.backup_interstitial_ad_unit);
    Read(json, "backup_rewarded_ad_unit", config.backup_rewarded_ad_unit);
    Read(json, "interstitial_ad_logic", config.interstitial_ad_logic);
    platform::json_read::ReadRaw(json, "networks", config.networks);
    Read(json, "network_id_manipulation_enabled", config.network_id_manipulation_enabled);
    Read(json, "parameters", config.parameters);
    Read(json, "bidfloor_enabled", config.bidfloor_enabled);
    Read(json, "bidfloor_int_enabled", config.bidfloor_int_enabled);
    Read(json, "bidfloor_rw_enabled", config.bidfloor_rw_enabled);
    Read(json, "bidfloor_test_flow_enabled", config.bidfloor_test_flow_enabled);
    Read(json, "postbid_interstitial", config.postbid_interstitial);
    Read(json, "postbid_rewarded", config.postbid_rewarded);
    return config;
}

// Goes through the parameters in order and lets the first match decide. The value "a,,b" gives
// "a", "" and "b"; an empty value gives one empty piece, not def, since the loop adds a piece
// before it tests for the end.
std::vector<std::string> AdConfig::GetList(std::string_view key, std::vector<std::string> def) const {
    for (const AdConfigParameter& parameter : parameters) {
        if (!parameter.key || *parameter.key != key) continue;
        // Ends the search: a later parameter with the same key is not tried.
        if (!parameter.value) return def;
        std::vector<std::string> pieces;
        std::string_view rest = *parameter.value;
        for (;;) {
            const std::size_t comma = rest.find(',');
            // With no comma left, comma is npos and substr takes all that remains, so the last
            // piece is added before the break.
            pieces.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        return pieces;
    }
    return def;
}
