/*
 * Turns a milestone name into its token. The accessors hand their own name to Get, which builds
 * the key through SettingsKey and looks it up in QuorvaneSettings. Get does not apply
 * IsNotInjected, so a placeholder is returned as it stands and the caller has to test for it.
 */
#include "QuorvaneCore/Core/AdjustTokens.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"

std::string AdjustTokens::SettingsKey(std::string_view name) {
    std::string key(SettingsKeyPrefix);
    key.append(name);
    return key;
}

std::string AdjustTokens::Get(std::string_view name) { return QuorvaneSettings::Get(SettingsKey(name), ""); }

// Finds the marker anywhere in the token, so text around it does not hide it. An empty token gives
// false, so an unset one needs its own check.
bool AdjustTokens::IsNotInjected(std::string_view token) {
    return token.find(NotInjectedMarker) != std::string_view::npos;
}

// The literal decides the key, here "adjust_token_FullScreenWatched_10". A misspelt name still
// compiles and shows up only as an empty token.
std::string AdjustTokens::FullScreenWatched_10() { return Get("FullScreenWatched_10"); }
std::string AdjustTokens::FullScreenWatched_25() { return Get("FullScreenWatched_25"); }
std::string AdjustTokens::FullScreenWatched_50() { return Get("FullScreenWatched_50"); }
std::string AdjustTokens::Level_20() { return Get("Level_20"); }
std::string AdjustTokens::Level_50() { return Get("Level_50"); }
std::string AdjustTokens::Level_100() { return Get("Level_100"); }
std::string AdjustTokens::Level_200() { return Get("Level_200"); }
std::string AdjustTokens::Level_300() { return Get("Level_300"); }
std::string AdjustTokens::Level_500() { return Get("Level_500"); }
std::string AdjustTokens::Level_1000() { return Get("Level_1000"); }
std::string AdjustTokens::RewardedWatched_10() { return Get("RewardedWatched_10"); }
std::string AdjustTokens::RewardedWatched_25() { return Get("RewardedWatched_25"); }
std::string AdjustTokens::RewardedWatched_50() { return Get("RewardedWatched_50"); }
std::string AdjustTokens::Timespend_30() { return Get("Timespend_30"); }
std::string AdjustTokens::Timespend_60() { return Get("Timespend_60"); }
std::string AdjustTokens::Timespend_120() { return Get("Timespend_120"); }
std::string AdjustTokens::Timespend_210() { return Get("Timespend_210"); }
std::string AdjustTokens::Revenue_1() { return Get("Revenue_1"); }
std::string AdjustTokens::Revenue_2() { return Get("Revenue_2"); }
std::string AdjustTokens::Revenue_5() { return Get("Revenue_5"); }
std::string AdjustTokens::Revenue_10() { return Get("Revenue_10"); }
std::string AdjustTokens::Ds_payment() { return Get("Ds_payment"); }
