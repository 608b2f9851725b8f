#pragma once

#include <string>

// The build-time identifiers of the ad mediation: the mediation SDK key and the unit,
// app and slot ids. Each field is read from the QuorvaneSettings key of its own name
// (so "InterstitialAdUnitAndroid" in assets/settings.json, or the environment), with
// the build's value as the default. Only the Android fields are read by the manager.
// The waterfall, header-bidding and test ids are empty in this build.
struct KVAdsIds {
    std::string AppKey;
    std::string BannerAdUnitAndroid;
    std::string InterstitialAdUnitAndroid;
    std::string RewardedAdUnitAndroid;
    std::string BannerAdUnitIos;
    std::string InterstitialAdUnitIos;
    std::string RewardedAdUnitIos;
    std::string AdsAppIdAndroid;
    std::string AdsAppIdIos;
    std::string HeaderBiddingAppIdAndroid;
    std::string HeaderBiddingBannerSlotIdAndroid;
    std::string HeaderBiddingInterstitialSlotIdAndroid;
    std::string HeaderBiddingRewardedSlotIdAndroid;
    std::string InterstitialHighAdUnitAndroid;
    std::string InterstitialMidAdUnitAndroid;
    std::string InterstitialNormalAdUnitAndroid;
    std::string RewardedHighAdUnitAndroid;
    std::string RewardedMidAdUnitAndroid;
    std::string RewardedNormalAdUnitAndroid;
    std::string TestInterstitialHighAdUnitAndroid;
    std::string TestInterstitialMidAdUnitAndroid;
    std::string TestInterstitialNormalAdUnitAndroid;
    std::string TestRewardedHighAdUnitAndroid;
    std::string TestRewardedMidAdUnitAndroid;
    std::string TestRewardedNormalAdUnitAndroid;
    std::string PostbidInterstitialAndroidAdunitA;
    std::string PostbidInterstitialAndroidAdunitB;
    std::string PostbidInterstitialAndroidAdunitC;
    std::string PostbidRewardedAndroidAdunitA;
    std::string PostbidRewardedAndroidAdunitB;
    std::string PostbidRewardedAndroidAdunitC;

    // The build's SDK key: 86 characters of letters, digits, "_" and "-".
    static constexpr const char* DefaultAppKey =
        "sTaNdIn-mediation_key-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-";

    // The table as the settings give it now.
    static KVAdsIds Read();
};
