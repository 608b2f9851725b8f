/*
 * Drives the static Quorvane calls a game makes and checks where they leave traces: the core's
 * request queue, the stored counters and level history, and the bridges to ads, publishing, store
 * review and audio. Small doubles record or script the far side of those bridges, and queued
 * requests are read back as pairs of path and JSON body. The services and preferences outlive a
 * single call, so tests that loop over a table of cases reset what they share at the head of each
 * pass.
 */
#include "QuorvaneCore/Core/Quorvane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "EventTestSupport.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/CrashContext.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scheduler.h"
#include "NullAdapters.h"

using coretest::Queued;
using coretest::QueuedTypes;
using engine::LogType;
using engine::PlayerPrefs;
using Strings = std::vector<std::string>;

namespace {

// Keeps the events in call order, so that a test can compare the whole list at once.
class RecordingAds final : public IQuorvaneAdsAdapter {
public:
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    void StartAdManager() override {}
    void TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override {
        events.emplace_back(name, parameters);
    }
};

class RecordingPublishing final : public coretest::NullVornaPublishing {
public:
    // One entry per call, in the argument order of LogGameEconomyEvent: action, currency, amount,
    // starting balance, final balance.
    std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>> economy;
    std::string VornaGameId() const override { return "g"; }
    std::string KelvurUserId() const override { return "u"; }
    void LogGameEconomyEvent(const std::string& action, const std::string& currency, std::int64_t amount,
                             std::int64_t start, std::int64_t end) override {
        economy.emplace_back(action, currency, amount, start, end);
    }
};

// Answers inside RequestReview itself, so the event for the outcome is already queued when the
// Quorvane call returns. Set shown before the call to choose the answer.
class ScriptedReview final : public IStoreReview {
public:
    bool shown = true;
    int requests = 0;
    void RequestReview(std::function<void(bool)> onResult) override {
        ++requests;
        onResult(shown);
    }
};

class FixedLtv final : public ILtvProvider {
public:
    // A quarter step is exact in both float and double, so the value can be compared with == after
    // it has gone through JSON.
    float LifeTimeRevenue() const override { return 1.25f; }
};

class FixedUserState final : public IUserStateProvider {
public:
    std::string GetUserStateJson() const override { return R"({"vip":true})"; }
};

class CountingAudioReset final : public IAudioReset {
public:
    int resets = 0;
    void ResetAudio() override { ++resets; }
};

// Loads a configuration that holds this one key. Names and values are parallel arrays, and the
// value is sent as text even for a number or a flag. Both are pasted in unescaped, so they must
// not contain quotes or backslashes.
void ApplyRemote(const std::string& key, const std::string& value) {
    RemoteConfig::GetInstance().Init(R"({"tag":"T","data":{"keys":[")" + key + R"("],"values":[")" + value + R"("]}})");
}

struct FacadeTest : ::testing::Test, coretest::CoreFixture {
    std::shared_ptr<RecordingAds> ads = std::make_shared<RecordingAds>();
    // The test keeps its own pointer to the same object and can read the recorded events from it.
    void SetUp() override { core().QuorvaneAdsAdapter = ads; }
    // Fetched on each use, because a test may drop the instance halfway with ResetForTests and a
    // kept reference would then dangle.
    MetaDataUtils& meta() { return MetaDataUtils::GetInstance(); }
};

// Level results as the game reports them: 'W' level completed, 'F' level failed.
void Play(const std::vector<std::pair<char, int>>& results) {
    // Level n gets the id "id" plus n, so 7 becomes id7. A letter other than 'W' is reported as a
    // failure.
    for (const auto& [result, level] : results) {
        if (result == 'W') {
            Quorvane::LevelCompleted(level, "id" + std::to_string(level));
        } else {
            Quorvane::LevelFailed(level, "id" + std::to_string(level));
        }
    }
}

}  // namespace

TEST_F(FacadeTest, FailHistoryKeepsTheLastTenResultsOldestFirst) {
    struct Case {
        const char* results;
        const char* history;
    };
    // The last two rows have eleven results, one more than is kept, so the oldest drops out: W and
    // ten F leave ten F, and WWFWFWFWFWF loses its first W.
    const std::vector<Case> cases = {
        {"WF", "WF"},
        {"FFFFFFFFFF", "FFFFFFFFFF"},
        {"WFFFFFFFFFF", "FFFFFFFFFF"},
        {"WWFWFWFWFWF", "WFWFWFWFWF"},
    };
    for (const Case& c : cases) {
        // The history lives in the preferences; without this each row would continue the one
        // before.
        PlayerPrefs::DeleteAll();
        for (const char* r = c.results; *r != '\0'; ++r) Play({{*r, 1}});
        EXPECT_EQ(meta().GetLastXLevelsFailCount(), c.history) << c.results;
    }
    // The last row ends in F, which is the state left behind here.
    EXPECT_EQ(meta().GetLastLevelState(), "FAILED");
    Play({{'W', 7}});
    EXPECT_EQ(meta().GetLastLevelState(), "SUCCESS");
    EXPECT_EQ(meta().GetLastLevel(), 7);
    EXPECT_EQ(meta().GetLastLevelId(), "id7");
}

TEST_F(FacadeTest, LevelTimeIsMeasuredFromTheRecordedStartAndZeroWithoutOne) {
    // No start recorded at all: a result must not report the whole Unix time.
    Quorvane::LevelCompleted(1, "a");
    Quorvane::LevelFailed(1, "a");

    Quorvane::LevelStarted(2, "b");
    app.RunFor(1.5);
    Quorvane::LevelCompleted(2, "b");

    // The start survives a restart: a new MonitoringUtils reads it back.
    Quorvane::LevelStarted(3, "c");
    app.RunFor(0.25);
    MonitoringUtils::ResetForTests();
    Quorvane::LevelFailed(3, "c");

    std::vector<std::pair<std::string, std::int64_t>> times;
    for (const auto& [path, body] : Queued(core())) {
        times.emplace_back(body["type"].get<std::string>(), body["level_time"].get<std::int64_t>());
    }
    // One entry per call above, in call order. RunFor takes seconds and level_time is in
    // milliseconds, so 1.5 gives 1500 and 0.25 gives 250. The first two results had no start, and
    // a start event itself carries 0.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"level_completed", 0}, {"level_failed", 0},      {"level_started", 0},
        {"level_completed", 1500}, {"level_started", 0}, {"level_failed", 250},
    };
    EXPECT_EQ(times, expected);
}

TEST_F(FacadeTest, RateUsIsRequestedOnlyOnTheConfiguredLevelAndOnlyWithASubscriber) {
    struct Case {
        const char* name;
        const char* configured;  // nullptr: key absent (-1)
        int level;
        bool subscriber;
        bool review;
    };
    // In both rows with level -1 the level equals the configured or default value, so a plain
    // comparison would ask for a review; they show that -1 means off. The last row matches the
    // level but has nobody listening.
    const std::vector<Case> cases = {
        {"configured level", "5", 5, true, true},
        {"another level", "5", 6, true, false},
        {"minus one never", "-1", -1, true, false},
        {"absent key never", nullptr, -1, true, false},
        {"no subscriber", "5", 5, false, false},
    };
    for (const Case& c : cases) {
        RemoteConfig::ResetForTests();
        if (c.configured != nullptr) ApplyRemote("toolbay_rate_us_show_on_level_completed", c.configured);
        // Drops the subscriber of the previous pass. It holds a reference to that pass's counter,
        // which no longer exists, and it would also make the "no subscriber" row ask for a review.
        Quorvane::ResetForTests();
        int raised = 0;
        if (c.subscriber) Quorvane::OnLevelCompleted.Add([&raised] { ++raised; });
        auto review = std::make_shared<ScriptedReview>();
        QuorvaneServices::SetStoreReview(review);
        // Empties the queue, so that the types compared below come from this pass alone.
        core().RequestQueue().Close();

        Quorvane::LevelCompleted(c.level, "x");

        // The event reaches its subscriber on every completed level, whether or not a review
        // follows.
        EXPECT_EQ(raised, c.subscriber ? 1 : 0) << c.name;
        EXPECT_EQ(review->requests, c.review ? 1 : 0) << c.name;
        const Strings expected = c.review ? Strings{"level_completed", "RateUs_ShowCalled", "RateUs_Shown"}
                                          : Strings{"level_completed"};
        EXPECT_EQ(QueuedTypes(core()), expected) << c.name;
        if (c.review) {
            // The last request is the outcome of the review. It names level_completed as its
            // source, which tells it apart from a prompt the game asked for itself.
            const nlohmann::json shown = Queued(core()).back().second;
            EXPECT_EQ(shown["level"], c.level) << c.name;
            EXPECT_EQ(shown["key_string1"], "source") << c.name;
            EXPECT_EQ(shown["value_string1"], "level_completed") << c.name;
        }
    }
}

// A direct request needs neither the configured level nor a subscriber; those conditions belong to
// LevelCompleted. Both the call and its outcome are queued, with the source given by the caller.
TEST_F(FacadeTest, RateUsReportsAReviewThatWasNotShown) {
    auto review = std::make_shared<ScriptedReview>();
    review->shown = false;
    QuorvaneServices::SetStoreReview(review);
    Quorvane::RequestRateUs(9, "settings");
    EXPECT_EQ(QueuedTypes(core()), (Strings{"RateUs_ShowCalled", "RateUs_NotShown"}));
    EXPECT_EQ(Queued(core()).back().second["value_string1"], "settings");
    // Without a store the prompt is never shown, and the game still hears it.
    QuorvaneServices::SetStoreReview(nullptr);
    Quorvane::RequestRateUs(9);
    EXPECT_EQ(QueuedTypes(core()).back(), "RateUs_NotShown");
}

TEST_F(FacadeTest, RecurringFailsCountTheSameLevelAgainAndTheFirstFailOfASession) {
    struct Case {
        std::vector<std::pair<char, int>> results;
        int recurring;
        int fails;
    };
    // A fail adds to the recurring count if it is the first of the session or if the result just
    // before it was on the same level, won or lost. F3 W3 F3 therefore gives 2, while F3 W4 F3
    // gives 1, since level 4 came in between. The plain fail count takes each F.
    const std::vector<Case> cases = {
        {{{'F', 3}, {'F', 3}}, 2, 2},
        {{{'F', 3}, {'F', 4}}, 1, 2},
        {{{'W', 3}, {'F', 3}}, 1, 1},
        {{{'F', 3}, {'W', 3}, {'F', 3}}, 2, 2},
        {{{'F', 3}, {'W', 4}, {'F', 3}}, 1, 2},
    };
    for (const Case& c : cases) {
        // Clears the session counts and the last level played, both of which decide the next row's
        // numbers.
        PlayerPrefs::DeleteAll();
        Play(c.results);
        EXPECT_EQ(meta().GetSessionLevelRecurringFailCount(), c.recurring) << c.results.size();
        EXPECT_EQ(meta().GetSessionLevelFailCount(), c.fails);
    }
    // A new session starts the session counts over.
    meta().FlushSession();
    EXPECT_EQ(meta().GetSessionLevelRecurringFailCount(), 0);
    EXPECT_EQ(meta().GetSessionLevelFailCount(), 0);
}

// LevelStarted records the id, and later calls without one fall back on it. An id that is passed
// in wins for its own event and does not replace the recorded one: the completion after it still
// reports forest-4.
TEST_F(FacadeTest, AnEmptyLevelIdTakesTheLevelBeingPlayed) {
    Quorvane::LevelStarted(4, "forest-4");
    Quorvane::Event("custom", 4);
    // The level id is the fourth argument here, so the third is passed as empty to reach it.
    Quorvane::Event("custom", 4, std::nullopt, "explicit");
    Quorvane::LevelCompleted(4);
    Strings ids;
    for (const auto& [path, body] : Queued(core())) ids.push_back(body["level_id"]);
    EXPECT_EQ(ids, (Strings{"forest-4", "forest-4", "explicit", "forest-4"}));
}

TEST_F(FacadeTest, LevelCallsKeepTheirBookkeepingAndTellTheAdsBridge) {
    Quorvane::LevelStarted(2, "two", Params::New().Set("mode", "hard"));
    Quorvane::LevelCompleted(2, "two");
    Quorvane::LevelStarted(3, "three");
    Quorvane::LevelFailed(3, "three");

    // The current level follows the latest start, so it is 3 even though level 2 was the last one
    // completed.
    EXPECT_EQ(meta().GetCurrentLevel(), 3);
    EXPECT_EQ(meta().GetCurrentLevelId(), "three");
    EXPECT_EQ(meta().GetLevelStartCount(), 2);
    EXPECT_EQ(meta().GetSessionLevelStartCount(), 2);
    EXPECT_EQ(meta().GetLevelCompleteCount(), 1);
    EXPECT_EQ(meta().GetSessionLevelCompleteCount(), 1);
    EXPECT_EQ(MonitoringUtils::GetInstance().GetCurrentLevel().original_level, "three");

    using Event = std::pair<std::string, std::map<std::string, std::string>>;
    // The bridge gets the level number as text under "value"; neither the level id nor the mode
    // parameter of the first call is passed on.
    EXPECT_EQ(ads->events, (std::vector<Event>{{"level_start", {{"value", "2"}}},
                                               {"level_complete", {{"value", "2"}}},
                                               {"level_start", {{"value", "3"}}},
                                               {"level_failed", {{"value", "3"}}}}));
    EXPECT_EQ(CrashContext::GetKey("started_level"), "3");
    EXPECT_EQ(CrashContext::GetKey("last_completed_level_id"), "two");
    EXPECT_EQ(CrashContext::GetKey("last_failed_level"), "3");
    // Read before the completion counted itself.
    EXPECT_EQ(CrashContext::GetKey("total_level_completes"), "1");

    const auto queued = Queued(core());
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].first, "/v3/event");
    // The first text parameter of a call takes the first text slot, key and value apart.
    EXPECT_EQ(queued[0].second["key_string1"], "mode");
}

TEST_F(FacadeTest, AnEventRecordCarriesTheSessionLtvAndUserState) {
    QuorvaneServices::SetLtv(std::make_shared<FixedLtv>());
    QuorvaneServices::SetUserState(std::make_shared<FixedUserState>());
    // Set before the events, because each record takes its session id from the core's current
    // session.
    core().currentSession = SessionData::CreateSessionData();
    Quorvane::CustomEvent("merge", 6, "L6", 42, Params::New().Set("item", "wheel").Set("lvl", 2).Set("x", 0.5));
    Quorvane::AdEvent("impression", 6, "L6", 0, std::nullopt);

    const auto queued = Queued(core());
    ASSERT_EQ(queued.size(), 2u);
    const nlohmann::json& event = queued[0].second;
    EXPECT_EQ(queued[0].first, "/v3/event");
    EXPECT_EQ(event["type"], "merge");
    EXPECT_EQ(event["level"], 6);
    EXPECT_EQ(event["level_id"], "L6");
    EXPECT_EQ(event["level_time"], 42);
    EXPECT_EQ(event["ltv"], 1.25);
    // The provider's JSON travels as a text, not as a nested object, so it is compared character
    // for character.
    EXPECT_EQ(event["user_state"], R"({"vip":true})");
    EXPECT_EQ(event["session_id"], core().currentSession->GetSessionID());
    // Slots are numbered separately for each value type: lvl is the second parameter but the first
    // integer, so it lands in value_int1, and x in value_double1.
    EXPECT_EQ(event["value_int1"], 2);
    EXPECT_EQ(event["value_double1"], 0.5);
    EXPECT_TRUE(event["custom_data"].is_null());
    EXPECT_EQ(queued[1].first, "/v3/ad_event");
    // Ordinary and ad events share one running order, although they go to different paths.
    EXPECT_EQ(queued[1].second["order"].get<int>(), event["order"].get<int>() + 1);
}

TEST_F(FacadeTest, WithoutTheCoreEventsAreDroppedWithAWarningButLevelsAreStillKept) {
    // Only the global pointer is cleared; the fixture still owns its core, so core() can be used
    // below to show that nothing reached it.
    QuorvaneCore::Instance = nullptr;
    Quorvane::LevelStarted(5, "five");
    Quorvane::LevelFailed(5, "five");
    Quorvane::LevelCompleted(5, "five");
    Quorvane::Event("custom", 5);
    Quorvane::Transaction("coins", 5, 10, 110, "shop");
    Quorvane::InterstitialEvent("inter", QuorvaneLevel{5, "five", 0}, "timer", "uuid", 1, "net");

    // One warning for each call above: three level calls, the event, the transaction and the
    // interstitial.
    EXPECT_EQ(console.Count(LogType::Warning, "QuorvaneCore object in the SDK's first scene"), 6u);
    EXPECT_TRUE(core().RequestQueue().Pending().empty());
    // The ads bridge is reached through the core, so it hears nothing either.
    EXPECT_TRUE(ads->events.empty());
    EXPECT_EQ(meta().GetLevelStartCount(), 1);
    EXPECT_EQ(meta().GetLevelCompleteCount(), 1);
    EXPECT_EQ(meta().GetSessionLevelFailCount(), 1);
    // The level bookkeeping does not depend on the core. The fail came before the completion,
    // hence F and then W.
    EXPECT_EQ(meta().GetLastXLevelsFailCount(), "FW");
    EXPECT_EQ(MonitoringUtils::GetInstance().GetCurrentLevel().level, 5);
}

TEST_F(FacadeTest, LevelCallsBeforeTheFacadeStartsUseAFreshSessionNotANullOne) {
    // Nothing has called Quorvane::Init: the first level call creates the bookkeeping.
    MetaDataUtils::ResetForTests();
    // A count left over from an earlier session. Creating the bookkeeping clears it before the
    // fail is counted, so the result is 1 and not 5.
    PlayerPrefs::SetInt(MetaDataKeys::KeySessionLevelFailCount, 4);
    Quorvane::LevelFailed(1, "one");
    EXPECT_EQ(meta().GetSessionLevelFailCount(), 1);
    EXPECT_EQ(meta().GetTotalSessionCount(), 1);
}

// Either switch is enough on its own: the flag in the open response or the remote key. With both
// off the event is dropped and nothing is queued.
TEST_F(FacadeTest, AdCallbackEventsAreSentOnlyWhileSwitchedOn) {
    struct Case {
        const char* name;
        bool openResponseFlag;
        const char* remoteFlag;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"open response", true, nullptr, true},
        {"remote configuration", false, "true", true},
        {"remote off", false, "false", false},
        {"neither", false, nullptr, false},
    };
    for (const Case& c : cases) {
        RemoteConfig::ResetForTests();
        if (c.remoteFlag != nullptr) ApplyRemote("toolbay_ad_callback_logs_enabled", c.remoteFlag);
        core().openResponse = std::make_shared<OpenResponse>();
        // A fresh OpenResponse already carries an ad section, so the flag can be set without
        // creating one.
        core().openResponse->ad_config->ad_callback_logs = c.openResponseFlag;
        core().RequestQueue().Close();
        Quorvane::AdEventV2("OnAdLoaded", R"({"unit":"a"})");
        const auto queued = Queued(core());
        ASSERT_EQ(queued.size(), c.sent ? 1u : 0u) << c.name;
        // With nothing queued there is no record to look at.
        if (!c.sent) continue;
        EXPECT_EQ(queued[0].first, "/v3/ad_event");
        // The name gets the prefix AdEvent_ and the level is -1, as the callback gives none. The
        // JSON text goes whole into custom_data, and the parameter slots stay null.
        EXPECT_EQ(queued[0].second["type"], "AdEvent_OnAdLoaded");
        EXPECT_EQ(queued[0].second["level"], -1);
        EXPECT_EQ(queued[0].second["custom_data"], R"({"unit":"a"})");
        EXPECT_TRUE(queued[0].second["key_string1"].is_null());
    }
    // An open response without an ad section counts as switched off.
    RemoteConfig::ResetForTests();
    core().openResponse->ad_config = nullptr;
    core().RequestQueue().Close();
    Quorvane::AdEventV2("OnAdLoaded", "{}");
    EXPECT_TRUE(Queued(core()).empty());
}

TEST_F(FacadeTest, PlacementEventsCarryTheirParametersInOrder) {
    const QuorvaneLevel level{8, "eight", 0};
    Quorvane::InterstitialEvent("inter_shown", level, "timer", "u-1", 1, "netA");
    Quorvane::RewardedEvent("rw_shown", level, "boost", "dock", "wheel", "u-2", 2, "netB");
    const auto queued = Queued(core());
    ASSERT_EQ(queued.size(), 2u);
    const nlohmann::json& inter = queued[0].second;
    EXPECT_EQ(inter["level"], 8);
    EXPECT_EQ(inter["level_id"], "eight");
    EXPECT_EQ(std::make_pair(inter["key_string1"], inter["value_string1"]), std::make_pair(nlohmann::json("ad_placement_source"), nlohmann::json("timer")));
    // Network and id share one text slot, network first, although the call passes the id before
    // the network.
    EXPECT_EQ(inter["value_string2"], "netA|u-1");
    EXPECT_EQ(inter["key_int1"], "result");
    EXPECT_EQ(inter["value_int1"], 1);
    const nlohmann::json& rewarded = queued[1].second;
    Strings keys;
    // A rewarded placement fills three text slots of its own, so the shared network text moves
    // from the second slot to the fourth. The order of the keys is part of what is checked.
    for (int i = 1; i <= 4; ++i) keys.push_back(rewarded["key_string" + std::to_string(i)]);
    EXPECT_EQ(keys, (Strings{"ad_placement_category", "ad_placement_source", "ad_placement_item", "mediation_info"}));
    EXPECT_EQ(rewarded["value_string4"], "netB|u-2");
    EXPECT_EQ(rewarded["value_int1"], 2);
}

// The source of a transaction becomes the action on the publishing bridge and its type the
// currency. The starting balance is not passed in but worked out as final amount minus change: 60
// - (-40) = 100.
TEST_F(FacadeTest, TransactionsAreQueuedAndReachThePublishingBridge) {
    auto publishing = std::make_shared<RecordingPublishing>();
    core().VornaPublishingQuorvaneAdapter = publishing;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    Quorvane::Transaction("coins", 3, -40, 60, "buy_wheel");
    // Here -10 minus the largest value lies 9 below the smallest one, so the starting balance is
    // held at that smallest value.
    Quorvane::Transaction("coins", 3, kMax, -10, "odd");

    const auto queued = Queued(core());
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].first, "/v3/transaction");
    const nlohmann::json& body = queued[0].second;
    EXPECT_EQ(body["type"], "coins");
    EXPECT_EQ(body["amount"], -40);
    EXPECT_EQ(body["final_amount"], 60);
    EXPECT_EQ(body["source"], "buy_wheel");
    EXPECT_EQ(body["level"], 3);
    EXPECT_EQ(body["platform"], "android");
    using Economy = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>;
    // A starting balance outside the range is reported at its end, not wrapped.
    EXPECT_EQ(publishing->economy, (std::vector<Economy>{{"buy_wheel", "coins", -40, 100, 60},
                                                         {"odd", "coins", kMax, kMin, -10}}));
}

TEST_F(FacadeTest, TheSoundFlagIsStoredAndTheDelayedResetFollowsTheSoundFix) {
    EXPECT_TRUE(Quorvane::IsInGameSoundEnabled());
    Quorvane::SetInGameSoundEnabled(false);
    EXPECT_FALSE(Quorvane::IsInGameSoundEnabled());
    // The default of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(PlayerPrefs::GetInt("quorvane_in_game_sound_enabled", -1), 0);
    Quorvane::SetInGameSoundEnabled(true);
    EXPECT_EQ(PlayerPrefs::GetInt("quorvane_in_game_sound_enabled", -1), 1);

    auto audio = std::make_shared<CountingAudioReset>();
    QuorvaneServices::SetAudioReset(audio);
    // Declared outside the loop so that it outlives both routines started under it.
    engine::RoutineOwner owner;
    for (bool fix : {true, false}) {
        audio->resets = 0;
        core().isSoundFixEnabled = fix;
        const engine::RoutineHandle handle = app.GetScheduler().StartRoutine(owner, Quorvane::ResetSoundWithDelay());
        // With the fix off the routine ends during StartRoutine, without waiting.
        EXPECT_EQ(app.GetScheduler().IsRoutineRunning(handle), fix);
        // The two runs stop at 2.9 and 3.1 seconds, which brackets the moment of the reset: not
        // yet after the first, exactly once after the second.
        app.RunFor(2.9);
        EXPECT_EQ(audio->resets, 0) << fix;
        app.RunFor(0.2);
        EXPECT_EQ(audio->resets, fix ? 1 : 0) << fix;
        EXPECT_FALSE(app.GetScheduler().IsRoutineRunning(handle));
    }
}
