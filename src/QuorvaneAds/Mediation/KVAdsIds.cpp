/*
 * Builds the table of ad identifiers from the settings store. Read fills a fresh KVAdsIds field by
 * field through one small helper, handing the store a fallback for the SDK key and the plain
 * banner, interstitial and rewarded units. Nothing is cached here, so two calls can differ if the
 * settings change between them. The manager calls it while configuring itself and again while
 * checking the bid-floor test ids.
 */
#include "QuorvaneAds/Mediation/KVAdsIds.h"

#include <string_view>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"

// Stops the build when the default key is cut short or gains a character during an edit; a new key
// of another length needs this number changed with it.
static_assert(std::string_view(KVAdsIds::DefaultAppKey).size() == 86);

// Returns the table by value, so a caller may keep or alter its copy without touching what the
// next caller gets.
KVAdsIds KVAdsIds::Read() {
    KVAdsIds ids;
    // The plain units are the ones the simulated network knows by default.
    const auto read = [](std::string& field, const char* key, const char* def = "") {
        // The key is a hand-written string next to the field, so the compiler can't catch a
        // mismatch: a misspelt key would quietly yield the fallback.
        field = QuorvaneSettings::Get(key, def);
    };
    read(ids.AppKey, "AppKey", DefaultAppKey);
    read(ids.BannerAdUnitAndroid, "BannerAdUnitAndroid", "standin-banner-android");
    read(ids.InterstitialAdUnitAndroid, "InterstitialAdUnitAndroid", "standin-interstitial-android");
    read(ids.RewardedAdUnitAndroid, "RewardedAdUnitAndroid", "standin-rewarded-android");
    read(ids.BannerAdUnitIos, "BannerAdUnitIos", "standin-banner-ios");
    read(ids.InterstitialAdUnitIos, "InterstitialAdUnitIos", "standin-interstitial-ios");
    read(ids.RewardedAdUnitIos, "RewardedAdUnitIos", "standin-rewarded-ios");
    // From here on no fallback is named, so the helper's own default applies. The manager tests
    // several of these ids for emptiness, for example leaving header bidding alone when
    // HeaderBiddingAppIdAndroid is empty.
    read(ids.AdsAppIdAndroid, "AdsAppIdAndroid");
    read(ids.AdsAppIdIos, "AdsAppIdIos");
    read(ids.HeaderBiddingAppIdAndroid, "HeaderBiddingAppIdAndroid");
    read(ids.HeaderBiddingBannerSlotIdAndroid, "HeaderBiddingBannerSlotIdAndroid");
    read(ids.HeaderBiddingInterstitialSlotIdAndroid, "HeaderBiddingInterstitialSlotIdAndroid");
    read(ids.HeaderBiddingRewardedSlotIdAndroid, "HeaderBiddingRewardedSlotIdAndroid");
    read(ids.InterstitialHighAdUnitAndroid, "InterstitialHighAdUnitAndroid");
    read(ids.InterstitialMidAdUnitAndroid, "InterstitialMidAdUnitAndroid");
    read(ids.InterstitialNormalAdUnitAndroid, "InterstitialNormalAdUnitAndroid");
    read(ids.RewardedHighAdUnitAndroid, "RewardedHighAdUnitAndroid");
    read(ids.RewardedMidAdUnitAndroid, "RewardedMidAdUnitAndroid");
    read(ids.RewardedNormalAdUnitAndroid, "RewardedNormalAdUnitAndroid");
    read(ids.TestInterstitialHighAdUnitAndroid, "TestInterstitialHighAdUnitAndroid");
    read(ids.TestInterstitialMidAdUnitAndroid, "TestInterstitialMidAdUnitAndroid");
    read(ids.TestInterstitialNormalAdUnitAndroid, "TestInterstitialNormalAdUnitAndroid");
    read(ids.TestRewardedHighAdUnitAndroid, "TestRewardedHighAdUnitAndroid");
    read(ids.TestRewardedMidAdUnitAndroid, "TestRewardedMidAdUnitAndroid");
    read(ids.TestRewardedNormalAdUnitAndroid, "TestRewardedNormalAdUnitAndroid");
    read(ids.PostbidInterstitialAndroidAdunitA, "PostbidInterstitialAndroidAdunitA");
    read(ids.PostbidInterstitialAndroidAdunitB, "PostbidInterstitialAndroidAdunitB");
    read(ids.PostbidInterstitialAndroidAdunitC, "PostbidInterstitialAndroidAdunitC");
    read(ids.PostbidRewardedAndroidAdunitA, "PostbidRewardedAndroidAdunitA");
    read(ids.PostbidRewardedAndroidAdunitB, "PostbidRewardedAndroidAdunitB");
    read(ids.PostbidRewardedAndroidAdunitC, "PostbidRewardedAndroidAdunitC");
    return ids;
}
