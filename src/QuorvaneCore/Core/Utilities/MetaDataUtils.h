#pragma once

#include <string>
#include <type_traits>

#include "QuorvaneCore/Core/Utilities/MetaDataKeys.h"

// The SDK's counters and level history in stored preferences. One instance, created
// on first use: creating it starts a session (the session counters are cleared, the
// total and daily session counts go up). Main thread only.
class MetaDataUtils {
public:
    static MetaDataUtils& GetInstance();

    // Typed stored-preference access for int, float and text; other types do not
    // compile. Every write is logged under "OFFER".
    template <typename T>
        requires(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, std::string>)
    T GetFromPrefs(const std::string& key, const T& defaultValue) const;
    template <typename T>
        requires(std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, std::string>)
    void SetToPrefs(const std::string& key, const T& value);

    // The stored int + 1; a missing key counts as 0.
    void IncrementByOne(const std::string& key);
    // Appends one result character to the history and keeps the last ten.
    void UpdateLastXLevelsFailCount(char lastState);

    int GetCurrentLevel() const;
    int GetLastLevel() const;
    int GetLevelCompleteCount() const;
    int GetLevelStartCount() const;
    int GetTotalSessionCount() const;
    int GetTotalInterstitialCount() const;
    int GetTotalRewardedCount() const;
    int GetSessionInterstitialCount() const;
    int GetSessionRewardedCount() const;
    int GetSessionLevelCompleteCount() const;
    int GetSessionLevelStartCount() const;
    int GetSessionLevelFailCount() const;
    int GetSessionLevelRecurringFailCount() const;
    int GetDailySessionCount() const;
    std::string GetLastLevelState() const;
    std::string GetLastLevelId() const;
    std::string GetCurrentLevelId() const;
    std::string GetLastRecordedDate() const;
    std::string GetLastXLevelsFailCount() const;
    float GetTotalAdLtv() const;
    float GetSessionAdLtv() const;

    // Ends the session's bookkeeping: the session counters go and the lifetime value
    // at this moment becomes the session's starting value.
    void FlushSession();
    // The daily count is 1 on the first session of a local day and goes up after.
    void IncrementDailySessionCount();
    // What a new session does: flush, count it, count the day.
    void StartNewSession();

    // The local date as "yyyyMMdd".
    static std::string Today();

    // Test only: the next GetInstance creates (and so starts a session) again.
    static void ResetForTests();

    MetaDataUtils(const MetaDataUtils&) = delete;
    MetaDataUtils& operator=(const MetaDataUtils&) = delete;

private:
    MetaDataUtils();
};
