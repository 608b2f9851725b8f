#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/DataModels/Events.h"
#include "engine/Routine.h"

// Attribution events, sent by token through the SDK core's attribution adapter: one
// when the player reaches a fixed milestone (levels started, ads watched, play time,
// the revenue of one ad) and one for each remote rule whose condition matches the
// player's values at that moment. The rules come from the SDK backend once per SDK
// start; until they arrive, and after a failed fetch, there are none.
//
// One instance, created on first use (it reads the unique rules already sent from
// "KV_Sent_Tokens"). Main thread only; nothing here throws.
class KelvurEventUtils {
public:
    static constexpr const char* Tag = "[KelvurEventUtils]";
    // The filter of the one "disabled" line, apart from the class's own.
    static constexpr const char* DisabledFilter = "ADJUSTEVENTS";
    // Text: the tokens of the unique rules already sent, comma-joined.
    static constexpr const char* SentTokensKey = "KV_Sent_Tokens";
    // Int: the index of the next play-time milestone.
    static constexpr const char* PlayTimeCounterKey = "KV_PlayTime_Counter_v2";
    // The SDK backend's path for the rules.
    static constexpr const char* RetrievePath = "/v3/event/retrieve";
    // Milliseconds of play, kept by the SDK core in the data directory.
    static constexpr const char* TimeSpendFile = "Time_Spend";

    static constexpr std::array<int, 4> _playTimes{30, 60, 120, 210};

    static KelvurEventUtils& GetInstance();

    // Puts the level milestones behind the core's level-start seam
    // (QuorvaneServices::SetLevelEvents). The core does this when it wakes.
    static void Install();

    // The rule fetch, for the caller to start on the SDK core object. The rules it
    // brings replace the list; a failure of any kind leaves the list empty.
    engine::Routine FetchTokenLogicsFromEndpoint();

    // A level starts: its milestone, then the rules (which see this level).
    void SendLevelEvents(int currentLevel);
    // An interstitial was dismissed: its milestone by the count before it, the counters
    // up, then the rules.
    void SendInterstitialEvents();
    // A rewarded ad closed or granted its reward; as above with the rewarded counters.
    void SendRewardedEvents();
    // One impression's revenue (USD). Below 1, or with the milestone's token not set in
    // the build, nothing at all happens, not even a rule check.
    void SendRevenueEvents(double revenue);
    // The total play time: at most one play-time milestone per call, then the rules.
    void SendTimeSpendEvents(std::int64_t timeSpendInMinutes);

    void CheckDynamicEvents();

    // Sends one attribution event; true when the adapter took it. An empty token, one
    // that was never injected, no core or no adapter sends nothing.
    bool SendToAdjust(const std::string& token);

    // The play time in whole minutes, from the core's "Time_Spend" file (0 without one).
    static std::int64_t GetTimeSpentInMinutes();

    const std::vector<Events>& DynamicEvents() const { return _dynamicEvents; }
    const std::set<std::string>& SentTokens() const { return _sentTokens; }
    bool HasProcessedAppLaunch() const { return _hasProcessedAppLaunch; }

    // Test only: the next GetInstance starts over from the stored values, as a new
    // process would; a fetch still running then changes nothing.
    static void ResetForTests();

    KelvurEventUtils(const KelvurEventUtils&) = delete;
    KelvurEventUtils& operator=(const KelvurEventUtils&) = delete;

private:
    KelvurEventUtils();

    // levelOverride: the level to offer as "level" instead of the stored one.
    void CheckDynamicEvents(std::optional<int> levelOverride);
    void StoreSentTokens() const;
    void SetDynamicEvents(std::vector<Events> events);

    std::vector<Events> _dynamicEvents;
    std::set<std::string> _sentTokens;
    bool _dynamicEventsLoggedOnce = false;
    bool _hasProcessedAppLaunch = false;
    // Fetch callbacks hold it weakly, so a reset instance never hears a late answer.
    std::shared_ptr<KelvurEventUtils*> self_;
};
