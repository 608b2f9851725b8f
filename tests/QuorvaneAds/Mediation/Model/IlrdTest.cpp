/*
 * Checks the JSON text written for an Ilrd record, both from a default record and from records
 * built by its factory functions. Each test builds a record, passes it through Ilrd::ConvertToJson
 * and parses the text back, so the comparisons are on written keys and values and not on the C++
 * fields. Together they fix the key order, which absent values become null, how eCPM follows from
 * revenue, and what a NaN or a malformed name turns into.
 */
#include "QuorvaneAds/Mediation/Model/Ilrd.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneAds/Model/KVAdFormat.h"

namespace {

// Each text field gets its own value, so a factory that mixed up two of them would fail. The
// format "INTER" differs from the "Fullscreen" expected later, which shows that the written format
// comes from the KVAdFormat argument.
platform::MediationAdInfo AdInfo(double revenue) {
    platform::MediationAdInfo info;
    info.adUnitId = "unit-inter-1";
    info.adFormat = "INTER";
    info.networkName = "Zephyr";
    info.networkPlacement = "np-4";
    info.placement = "level_end";
    info.creativeId = "cr-77";
    info.revenue = revenue;
    return info;
}

nlohmann::json Json(const Ilrd& record) { return nlohmann::json::parse(Ilrd::ConvertToJson(record)); }

}  // namespace

TEST(IlrdTest, AFreshRecordWritesEveryKeyInOrderWithNullsButLeavesOutTheThreeOptionalFlags) {
    // The ordered type keeps keys as they stand in the text; plain nlohmann::json sorts them by
    // name and would hide the order under test.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(Ilrd::ConvertToJson(Ilrd{}));
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"revenue", "eCPM", "adUnitName", "floorMultiplier", "previousECPM",
                                              "floorECPM", "consecutiveFailCycles", "maxConsecutiveFailCycles",
                                              "networkName", "adUnitId", "placement", "networkPlacement", "creativeId",
                                              "adFormat", "cycleId", "isReadyToShow", "errorMessage",
                                              "adLoadFailInfo"}));
    EXPECT_TRUE(json["revenue"].is_null());
    EXPECT_TRUE(json["consecutiveFailCycles"].is_null());
    EXPECT_EQ(json["cycleId"], 0);
    EXPECT_EQ(json["isReadyToShow"], false);

    Ilrd shown;
    // Set to false on purpose: being set, not being true, is what makes the key appear.
    shown.isRewardedReplacement = false;
    // Five billion does not fit in 32 bits, so a narrowing on the way to the text would change it.
    shown.displayDuration = 5'000'000'000LL;
    shown.grantedOnDismiss = true;
    const nlohmann::json filled = Json(shown);
    EXPECT_EQ(filled["isRewardedReplacement"], false);
    EXPECT_EQ(filled["displayDurationMs"], 5'000'000'000LL);
    EXPECT_EQ(filled["grantedOnDismiss"], true);
}

TEST(IlrdTest, TheAdInfoFactoryCopiesTheSdkFieldsAndSetsEcpmOnlyWhenAsked) {
    const Ilrd plain = Ilrd::CreateIlrd(AdInfo(0.002), KVAdFormat::Interstitial, 5, false);
    const nlohmann::json json = Json(plain);
    EXPECT_DOUBLE_EQ(json["revenue"].get<double>(), 0.002);
    EXPECT_TRUE(json["eCPM"].is_null());
    EXPECT_EQ(json["networkName"], "Zephyr");
    EXPECT_EQ(json["adUnitId"], "unit-inter-1");
    EXPECT_EQ(json["placement"], "level_end");
    EXPECT_EQ(json["networkPlacement"], "np-4");
    EXPECT_EQ(json["creativeId"], "cr-77");
    EXPECT_EQ(json["adFormat"], "Fullscreen");
    EXPECT_EQ(json["cycleId"], 5);
    EXPECT_EQ(json["adUnitName"], "");

    const nlohmann::json withEcpm = Json(Ilrd::CreateIlrd(AdInfo(0.002), KVAdFormat::Interstitial, 5, true));
    // Revenue is per impression and eCPM per thousand: 0.002 * 1000 = 2.0.
    EXPECT_DOUBLE_EQ(withEcpm["eCPM"].get<double>(), 2.0);

    // A misreported revenue cannot be written as a number: it goes out as null.
    const nlohmann::json nan =
        Json(Ilrd::CreateIlrd(AdInfo(std::numeric_limits<double>::quiet_NaN()), KVAdFormat::RewardedAd, 1, true));
    EXPECT_TRUE(nan["revenue"].is_null());
    // NaN times 1000 is still NaN, so eCPM is null even though it was asked for.
    EXPECT_TRUE(nan["eCPM"].is_null());
}

TEST(IlrdTest, TheUnitAndErrorFactoriesFillOnlyTheirFields) {
    platform::MediationErrorInfo error;
    error.code = platform::MediationErrorCode::NoFill;
    error.message = "No fill";
    error.adLoadFailureInfo = "Zephyr: no fill\nOrbit: timeout";
    const nlohmann::json failed = Json(Ilrd::CreateError(error, "unit-rw-2", KVAdFormat::RewardedAd, 9));
    EXPECT_EQ(failed["adUnitId"], "unit-rw-2");
    EXPECT_EQ(failed["adFormat"], "Rewarded Video");
    EXPECT_EQ(failed["cycleId"], 9);
    EXPECT_EQ(failed["errorMessage"], "No fill");
    EXPECT_EQ(failed["adLoadFailInfo"], "Zephyr: no fill\nOrbit: timeout");
    // An unset text is written as an empty string, while an unset number is null.
    EXPECT_EQ(failed["networkName"], "");
    EXPECT_TRUE(failed["revenue"].is_null());

    // Comparing whole objects also catches a field that the factory fills beyond these three.
    EXPECT_EQ(Json(Ilrd::CreateIlrd("unit-b", KVAdFormat::Banner, 2)),
              Json([] {
                  Ilrd expected;
                  expected.adUnitId = "unit-b";
                  expected.adFormat = "Banner";
                  expected.cycleId = 2;
                  return expected;
              }()));
}

TEST(IlrdTest, ANetworkNameWithInvalidUtf8StillGivesTheRecord) {
    platform::MediationAdInfo info = AdInfo(0.01);
    info.networkName = "Net\xC3\x28work";  // a lead byte followed by a non-continuation byte
    const std::string text = Ilrd::ConvertToJson(Ilrd::CreateIlrd(info, KVAdFormat::Banner, 1, true));
    ASSERT_FALSE(text.empty());
    const nlohmann::json json = nlohmann::json::parse(text);
    // Only the byte C3 is replaced, by U+FFFD (EF BF BD in UTF-8); 28 is a valid "(" and stays.
    EXPECT_EQ(json["networkName"], "Net\xEF\xBF\xBD(work");
    EXPECT_EQ(json["adUnitId"], "unit-inter-1");
}
