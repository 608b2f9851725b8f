#pragma once

#include <string>
#include <string_view>

// The attribution event tokens of the fixed milestones. They are per-game build
// configuration: each one is read from the settings (QuorvaneSettings) under
// "adjust_token_" followed by its name, e.g. "adjust_token_Level_20" (or the variable
// QUORVANE_ADJUST_TOKEN_LEVEL_20), and is empty when the build did not set it. A token
// that still carries NotInjectedMarker is the placeholder of a build step that did not
// run, never a real token.
//
// Read at every call, so settings loaded later are seen at once. Main thread only.
class AdjustTokens {
public:
    static constexpr const char* NotInjectedMarker = "TEMP_TOOLBAY";
    static constexpr const char* SettingsKeyPrefix = "adjust_token_";

    // Interstitials watched.
    static std::string FullScreenWatched_10();
    static std::string FullScreenWatched_25();
    static std::string FullScreenWatched_50();
    // Levels started.
    static std::string Level_20();
    static std::string Level_50();
    static std::string Level_100();
    static std::string Level_200();
    static std::string Level_300();
    static std::string Level_500();
    static std::string Level_1000();
    // Rewarded ads watched.
    static std::string RewardedWatched_10();
    static std::string RewardedWatched_25();
    static std::string RewardedWatched_50();
    // Play time in minutes.
    static std::string Timespend_30();
    static std::string Timespend_60();
    static std::string Timespend_120();
    static std::string Timespend_210();
    // Ad revenue in USD.
    static std::string Revenue_1();
    static std::string Revenue_2();
    static std::string Revenue_5();
    static std::string Revenue_10();
    // Purchases.
    static std::string Ds_payment();

    // The token of that name ("Level_20"), as the accessors above read it.
    static std::string Get(std::string_view name);
    // "adjust_token_" + name.
    static std::string SettingsKey(std::string_view name);
    static bool IsNotInjected(std::string_view token);
};
