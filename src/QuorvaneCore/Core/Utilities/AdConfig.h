#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/AdConfigParameter.h"
#include "QuorvaneCore/Core/Utilities/InterstitialAdLogic.h"

// The ad section of the SDK's open response.
class AdConfig {
public:
    // One slot of a post-bid waterfall. Missing members are 0 or false.
    class PostbidAdunitConfig {
    public:
        bool enabled = false;
        double multiplier = 0;
        int max_retry = 0;
        int max_consecutive_fail_cycles = 0;
        int order = 0;
        double min_multiplier = 0;
        double max_multiplier = 0;
        double step_up = 0;
        double step_down = 0;

        static PostbidAdunitConfig FromJson(const nlohmann::json& json);
    };

    // A post-bid waterfall of one ad format; a slot the backend leaves out is absent.
    class PostbidAdunitsConfig {
    public:
        bool enabled = false;
        bool disable_unit_after_consecutive_fail_cycles = false;
        bool persist_dynamic_multiplier = false;
        bool fail_apply_next_cycle = false;
        bool mid_mult_retries = false;
        std::shared_ptr<PostbidAdunitConfig> adunit_a;
        std::shared_ptr<PostbidAdunitConfig> adunit_b;
        std::shared_ptr<PostbidAdunitConfig> adunit_c;

        static PostbidAdunitsConfig FromJson(const nlohmann::json& json);
    };

    std::string mopub_keyword;
    bool ad_callback_logs = false;
    bool ad_event_enabled = true;
    bool backup_ads_enabled = false;
    std::string backup_interstitial_ad_unit;
    std::string backup_rewarded_ad_unit;
    std::shared_ptr<InterstitialAdLogic> interstitial_ad_logic = std::make_shared<InterstitialAdLogic>();
    // Kept as sent: nothing in the program reads it.
    nlohmann::json networks;
    bool network_id_manipulation_enabled = true;
    std::vector<AdConfigParameter> parameters;
    bool bidfloor_enabled = false;
    bool bidfloor_int_enabled = false;
    bool bidfloor_rw_enabled = false;
    bool bidfloor_test_flow_enabled = false;
    // Absent unless the backend sends them.
    std::shared_ptr<PostbidAdunitsConfig> postbid_interstitial;
    std::shared_ptr<PostbidAdunitsConfig> postbid_rewarded;

    // The value of the first parameter named key, split at every comma (empty pieces
    // kept, nothing trimmed); def when no parameter has that key or it has no value.
    std::vector<std::string> GetList(std::string_view key, std::vector<std::string> def) const;

    static AdConfig FromJson(const nlohmann::json& json);
};
