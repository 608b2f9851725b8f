/*
 * Checks how a server response in JSON becomes an OpenResponse record: what a default-built record
 * holds, and what missing, null or wrongly typed values do to it. Parsing starts either from a
 * ready json value with FromJson or from raw text with FromJsonText, whose result is empty when
 * the text gives no record. Nested sections may be absent, so the tests assert that a section is
 * there before they read through it. The last two tests follow values onward, from the embedded
 * remote config text into the RemoteConfig store and from ad parameters through AdConfig::GetList.
 */
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(OpenResponse, AFreshRecordHasTheDocumentedDefaults) {
    const OpenResponse r;
    // An ASSERT rather than an EXPECT: the lines below dereference these sections, so the test has
    // to stop here if one is missing.
    ASSERT_TRUE(r.ad_config && r.internal_config && r.segment_config);
    EXPECT_TRUE(r.ad_config->ad_event_enabled);
    EXPECT_TRUE(r.ad_config->network_id_manipulation_enabled);
    EXPECT_FALSE(r.ad_config->bidfloor_enabled);
    EXPECT_TRUE(r.ad_config->interstitial_ad_logic);
    EXPECT_FALSE(r.ad_config->postbid_interstitial);
    EXPECT_FALSE(r.ad_config->postbid_rewarded);
    EXPECT_EQ(r.internal_config->focus_interval, 300.0f);
    EXPECT_FALSE(r.internal_config->ads_disabled);
    EXPECT_TRUE(r.internal_config->check_internet_connection);
    EXPECT_TRUE(r.internal_config->dynamic_events_enabled);
    EXPECT_TRUE(r.segment_config->segments.empty());
    EXPECT_TRUE(r.mirror_data.is_array() && r.mirror_data.empty());
    // The default is a complete, empty configuration text rather than an empty string, so it can
    // be handed to RemoteConfig::Init as it stands.
    EXPECT_EQ(r.remote_config_json, ConfigResponse::EmptyJson());
    EXPECT_EQ(r.user_id, "");
}

// One response mixes good, unknown, null and wrongly typed members at every depth, to show that a
// bad member costs just its own value and the ones beside it are still read.
TEST(OpenResponse, ReadsKnownKeysIgnoresUnknownOnesAndKeepsDefaultsForWrongTypes) {
    // The json library turns a brace list into an object when each element is a pair that starts
    // with a text, and into an array otherwise. The extra braces around mirror_data, parameters,
    // segments and categories are what make them arrays; dropping a pair changes the shape of the
    // input.
    const json j = {
        {"user_id", "u-1"},
        {"remote_config_version", 12},  // a number where text is expected: its text
        {"server_time", 1712345678901LL},
        {"something_new", {{"deep", true}}},
        {"country", nullptr},
        {"consent_required", "yes"},  // wrong type: default
        {"mirror_data", {{{"k", 1}}}},
        {"ad_config",
         {{"ad_event_enabled", "no"},
          {"bidfloor_rw_enabled", true},
          {"backup_rewarded_ad_unit", "rw-backup"},
          {"interstitial_ad_logic", 7},
          {"parameters", {{{"key", "k"}, {"value", "v"}}, nullptr, 5}},
          {"postbid_interstitial",
           {{"enabled", true},
            {"fail_apply_next_cycle", true},
            {"adunit_b", {{"enabled", true}, {"multiplier", 1.5}, {"order", 2}, {"max_retry", -5}}},
            {"adunit_c", nullptr}}}}},
        {"internal_config", {{"ads_disabled", true}, {"focus_interval", "soon"}, {"idfa_consent_delay", 2}}},
        {"segment_config",
         {{"segments",
           {{{"name", "spenders"},
             {"segment_id", 3},
             {"categories",
              {{{"name", "big"}, {"category_id", 9}, {"condition", "ltv > 5"}}, {{"name", "any"}, {"category_id", 1.0}}}}}}}}},
    };
    const OpenResponse r = OpenResponse::FromJson(j);
    EXPECT_EQ(r.user_id, "u-1");
    EXPECT_EQ(r.remote_config_version, "12");
    EXPECT_EQ(r.server_time, 1712345678901LL);
    EXPECT_EQ(r.country, "");
    EXPECT_FALSE(r.consent_required);
    EXPECT_EQ(r.mirror_data.size(), 1u);

    const AdConfig& ad = *r.ad_config;
    // The input holds the text "no" here. It is not converted to false, so the default true stays.
    EXPECT_TRUE(ad.ad_event_enabled);
    EXPECT_TRUE(ad.bidfloor_rw_enabled);
    EXPECT_EQ(ad.backup_rewarded_ad_unit, "rw-backup");
    ASSERT_TRUE(ad.interstitial_ad_logic);
    // The input holds the number 7 where a record belongs, so the default-built object remains
    // with its level_frequency of 0.
    EXPECT_EQ(ad.interstitial_ad_logic->level_frequency, 0);
    ASSERT_EQ(ad.parameters.size(), 1u);  // entries that are not records are passed over
    EXPECT_EQ(ad.parameters[0].value, "v");
    ASSERT_TRUE(ad.postbid_interstitial);
    // The key is missing from the input, and a post-bid section has no default object, so it stays
    // absent.
    EXPECT_FALSE(ad.postbid_rewarded);
    const AdConfig::PostbidAdunitsConfig& chain = *ad.postbid_interstitial;
    EXPECT_TRUE(chain.enabled && chain.fail_apply_next_cycle);
    EXPECT_FALSE(chain.mid_mult_retries);
    // adunit_a is missing and adunit_c is null; both end as an absent unit.
    EXPECT_FALSE(chain.adunit_a);
    EXPECT_FALSE(chain.adunit_c);
    ASSERT_TRUE(chain.adunit_b);
    EXPECT_TRUE(chain.adunit_b->enabled);
    EXPECT_EQ(chain.adunit_b->multiplier, 1.5);
    EXPECT_EQ(chain.adunit_b->order, 2);
    // Negative counts are taken as they come, with no clamping to 0.
    EXPECT_EQ(chain.adunit_b->max_retry, -5);
    EXPECT_EQ(chain.adunit_b->max_consecutive_fail_cycles, 0);  // missing members are 0
    EXPECT_EQ(chain.adunit_b->step_down, 0.0);

    EXPECT_TRUE(r.internal_config->ads_disabled);
    // "soon" is not a number, so the default 300 stays, while the whole number 2 below is accepted
    // for a float member.
    EXPECT_EQ(r.internal_config->focus_interval, 300.0f);
    EXPECT_EQ(r.internal_config->idfa_consent_delay, 2.0f);
    EXPECT_TRUE(r.internal_config->dynamic_events_enabled);

    ASSERT_EQ(r.segment_config->segments.size(), 1u);
    const SegmentGroup& group = r.segment_config->segments[0];
    EXPECT_EQ(group.name, "spenders");
    EXPECT_EQ(group.segmentId, 3);
    ASSERT_EQ(group.categories.size(), 2u);
    EXPECT_EQ(group.categories[0].categoryId, 9);
    EXPECT_EQ(group.categories[0].condition, "ltv > 5");
    EXPECT_EQ(group.categories[1].categoryId, 1);  // a whole real number counts
    // A missing condition is nullopt, not an empty text, so the two can be told apart. A null
    // country, by contrast, ends as "".
    EXPECT_EQ(group.categories[1].condition, std::nullopt);
}

// Each value goes through the same int member, whose default is 0, so an expected 0 means that the
// value was refused.
TEST(OpenResponse, NumbersOutsideAFieldsRangeKeepTheDefault) {
    struct Case {
        json value;
        int expected;
    };
    // What counts is whether the value is a whole number that fits an int: 4.0 gives 4, 4.5 is
    // refused. 2147483648 is one above the largest int and -2147483649 one below the smallest.
    // 1e10 is whole but too large. The text "4" and the boolean true are not numbers and are not
    // converted.
    const std::vector<Case> cases = {
        {4, 4},       {4.0, 4},          {-3, -3},   {4.5, 0}, {2147483648LL, 0}, {-2147483649LL, 0},
        {1e10, 0},    {"4", 0},          {true, 0},  {nullptr, 0},
        {json(std::numeric_limits<std::uint64_t>::max()), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterstitialAdLogic::FromJson({{"level_frequency", c.value}}).level_frequency, c.expected) << c.value;
    }
    // Float members follow another rule: 1e300 is beyond the float range and becomes infinity
    // instead of falling back to the default.
    EXPECT_EQ(InterstitialAdLogic::FromJson({{"reduce_value", 1e300}}).reduce_value, std::numeric_limits<float>::infinity());
}

// An explicit null removes a section that would otherwise have a default object, whereas a value
// of the wrong type leaves that default in place.
TEST(OpenResponse, NullSectionsAreAbsentAndBadTextGivesNoRecord) {
    const auto r = OpenResponse::FromJsonText(R"({"ad_config":null,"segment_config":null,"internal_config":[1]})");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ad_config);
    EXPECT_FALSE(r->segment_config);
    EXPECT_TRUE(r->internal_config);  // not a record: the default stays
    // Broken JSON, valid JSON that is not an object, and empty text all give an empty optional
    // rather than a default record or an exception.
    EXPECT_FALSE(OpenResponse::FromJsonText("{oops"));
    EXPECT_FALSE(OpenResponse::FromJsonText("[]"));
    EXPECT_FALSE(OpenResponse::FromJsonText(""));
}

TEST(OpenResponse, RemoteConfigTravelsAsJsonInsideAText) {
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    const json inner = {{"tag", "whales"}, {"data", {{"keys", {"quorvane_logs_enabled", "ad_free_days"}}, {"values", {"True", "2"}}}}};
    // The inner configuration is dumped twice, so it travels as an escaped text member. Parsing
    // the response undoes one layer and leaves JSON text, which RemoteConfig::Init parses itself.
    const auto r = OpenResponse::FromJsonText(json{{"remote_config_json", inner.dump()}}.dump());
    ASSERT_TRUE(r);
    RemoteConfig::GetInstance().Init(r->remote_config_json);
    // The getters convert from text: "True" is read as a boolean whatever its capital letter, and
    // "2" as an int.
    EXPECT_TRUE(RemoteConfig::GetInstance().GetBool("quorvane_logs_enabled", false));
    EXPECT_EQ(RemoteConfig::GetInstance().GetInt("ad_free_days", 1), 2);
    EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), "whales");
    EXPECT_TRUE(console.Lines().empty());
}

TEST(AdConfig, GetListSplitsTheFirstMatchingValue) {
    // Key and value are optional so that the table can tell a null member from an empty text;
    // GetList treats the two differently.
    auto param = [](std::optional<std::string> key, std::optional<std::string> value) {
        AdConfigParameter p;
        p.key = std::move(key);
        p.value = std::move(value);
        return p;
    };
    const Strings def = {"default"};
    struct Case {
        const char* name;
        std::vector<AdConfigParameter> parameters;
        const char* key;
        Strings expected;
    };
    // The text is split at each comma and nothing is dropped or trimmed: "2,4,,8" gives four
    // pieces, and the comma at the end of " a , b," adds an empty third one. The search stops at
    // the first entry with the key, even if its value is null, so the "null value" row gives the
    // default and never reaches the "9" behind it.
    const std::vector<Case> cases = {
        {"pieces, one empty", {param("list", "2,4,,8")}, "list", {"2", "4", "", "8"}},
        {"empty value", {param("list", "")}, "list", {""}},
        {"no trimming", {param("list", " a , b,")}, "list", {" a ", " b", ""}},
        {"no parameters", {}, "list", def},
        {"no match", {param("other", "1")}, "list", def},
        {"ordinal comparison", {param("List", "1")}, "list", def},
        {"null value", {param("list", std::nullopt), param("list", "9")}, "list", def},
        {"keyless entries passed over", {param(std::nullopt, "x"), param("list", "1,2")}, "list", {"1", "2"}},
        {"first match wins", {param("list", "a"), param("list", "b")}, "list", {"a"}},
    };
    for (const Case& c : cases) {
        AdConfig config;
        config.parameters = c.parameters;
        EXPECT_EQ(config.GetList(c.key, def), c.expected) << c.name;
    }
}
