#pragma once

// The stored-preference keys of the SDK core's counters, level history and flags.
// Integers unless noted.
struct MetaDataKeys {
    static constexpr const char* KeyCurrentLevel = "quorvane_current_level";
    static constexpr const char* KeyLastLevel = "quorvane_last_level";
    // Text: "SUCCESS" or "FAILED".
    static constexpr const char* KeyLastLevelState = "quorvane_last_level_state";
    static constexpr const char* KeyLastLevelId = "quorvane_last_level_id";  // text
    static constexpr const char* KeyCurrentLevelId = "quorvane_current_level_id";  // text
    static constexpr const char* KeyInterstitialWatchCounter = "quorvane_KV_Interstitial_watch_Counter";
    static constexpr const char* KeyRewardedAdWatchCounter = "quorvane_KV_rewarded_watch_Counter";
    static constexpr const char* KeyLevelCompleteCount = "quorvane_level_complete_count";
    static constexpr const char* KeyLevelStartCount = "quorvane_level_start_count";
    static constexpr const char* KeyTotalSessionCount = "quorvane_total_session_count";
    // Float, written by the lifetime-value bookkeeping of the ad mediation.
    static constexpr const char* KeyTotalAdLtv = "ltv_storage_key";
    // Text: 'W' or 'F' per finished level, oldest first, the last ten.
    static constexpr const char* KeyLastXLevelsFailCount = "quorvane_last_X_levels_fail_count";
    static constexpr const char* KeySessionInterstitialWatchCounter = "quorvane_session_KV_Interstitial_watch_Counter";
    static constexpr const char* KeySessionRewardedAdWatchCounter = "quorvane_session_KV_rewarded_watch_Counter";
    static constexpr const char* KeySessionLevelCompleteCount = "quorvane_session_level_complete_count";
    static constexpr const char* KeySessionLevelFailCount = "quorvane_session_level_fail_count";
    static constexpr const char* KeySessionLevelRecurringFailCount = "quorvane_session_level_recurring_fail_count";
    static constexpr const char* KeySessionLevelStartCount = "quorvane_session_level_start_count";
    static constexpr const char* KeySessionStartLtv = "quorvane_session_start_ltv_storage_key";  // float
    static constexpr const char* KeyDailySessionCount = "quorvane_daily_session_count";
    // Text: the local date "yyyyMMdd".
    static constexpr const char* KeyLastRecordedDate = "quorvane_last_recorded_date";
    static constexpr const char* KeyOfferList = "quorvane_last_X_offers";
    static constexpr const char* KeySessionOfferList = "quorvane_session_last_X_offers";
    static constexpr const char* KeyFirstOfferTimestamps = "quorvane_first_offer_timestamps";
    static constexpr const char* KeyPurchasedOffers = "quorvane_purchased_offers";
    static constexpr const char* KeyOfferCounts = "quorvane_offer_counts";
    // 1 on, 0 off.
    static constexpr const char* KeyInGameSoundEnabled = "quorvane_in_game_sound_enabled";
};
