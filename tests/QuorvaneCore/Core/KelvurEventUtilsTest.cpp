/*
 * Checks when attribution tokens reach the adapter: fixed milestones for levels, ads, revenue and
 * play time, and rules fetched from the backend whose conditions are evaluated against the
 * player's stored values. The first fixture assembles a core by hand and drives the event methods
 * directly; the second boots a runtime from a scene and goes through the public entry points. Both
 * read the result from a recording adapter and the captured console. Counters, the play-time index
 * and the used-up unique tokens live in PlayerPrefs, so they outlast a simulated restart, while
 * the new-session flag does not. Rules have to be fetched before a check can send them, which is
 * why most tests begin by serving a list.
 */
#include "QuorvaneCore/Core/KelvurEventUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/AdjustTokens.h"
#include "QuorvaneCore/Core/DataModels/EventLogicResponse.h"
#include "QuorvaneCore/Core/DataModels/SessionData.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/ComponentRegistry.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Scheduler.h"
#include "platform/AdjustStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/LoopbackServer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::LogType;
using engine::PlayerPrefs;
using testsupport::LoopbackServer;
using Strings = std::vector<std::string>;

namespace {

// Limit handed to PumpUntil when waiting for the loopback server. The waits are asserted, so a
// reply that never comes fails the test.
constexpr double kIoLimit = 10.0;
const std::string kGameId = "game-attribution-3";
// The same value goes into the settings, the core and the server; the requests' signatures are
// checked against it, so the three have to agree.
const std::string kSecret = "5e41019443fb25ba3327235134e293f53fff93d2b013216ad00f6a05326c8ad9";
// Logged when an empty token reaches SendToAdjust. The level test counts this line to prove that a
// level without a milestone still goes through the send.
constexpr const char* kNotFilled = "<[KelvurEventUtils]> Token is not filled, no condition is matched";
constexpr const char* kNoRules = "<[KelvurEventUtils]> No dynamic events to check";

// Milestone names, not tokens: AdjustTokens::SettingsKey turns a name into its settings key, for
// example Level_20 into adjust_token_Level_20.
const Strings kTokenNames = {"FullScreenWatched_10", "FullScreenWatched_25", "FullScreenWatched_50", "Level_20",
                             "Level_50", "Level_100", "Level_200", "Level_300", "Level_500", "Level_1000",
                             "RewardedWatched_10", "RewardedWatched_25", "RewardedWatched_50", "Timespend_30",
                             "Timespend_60", "Timespend_120", "Timespend_210", "Revenue_1", "Revenue_2",
                             "Revenue_5", "Revenue_10", "Ds_payment"};

// Settings in which every milestone has the token "tok_" + its name, except those
// given another value.
nlohmann::json TokenSettings(const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    nlohmann::json settings = {{"game_id", kGameId}, {"game_secret", kSecret}};
    for (const std::string& name : kTokenNames) settings[AdjustTokens::SettingsKey(name)] = "tok_" + name;
    // Runs after the defaults so that an override replaces them: {"Revenue_5", "x"} first has
    // tok_Revenue_5 under its key and ends with x. An empty value stands for a token the build
    // left out.
    for (const auto& [name, value] : overrides) settings[AdjustTokens::SettingsKey(name)] = value;
    return settings;
}

// Builds the body with the response type's own ToJson, so what the server sends is in the form the
// fetch parses, and ServeRules can compare the parsed list with the rules it was given.
std::string RulesJson(const std::vector<Events>& rules) {
    EventLogicResponse response;
    response.events = rules;
    nlohmann::ordered_json body;
    body = response.ToJson();
    return body.dump();
}

// A rule that holds at every check: shows whether a check ran.
const Events kAlways{"rule_always", "true", false};

// Supplies a constant lifetime revenue for the ltv conditions. With 0.6 a rule "ltv > 0.5" holds
// and "ltv > 0.7" does not, which brackets the value without an exact float comparison.
class FixedLtv final : public ILtvProvider {
public:
    explicit FixedLtv(float value) : value_(value) {}
    float LifeTimeRevenue() const override { return value_; }

private:
    float value_;
};

// Asks for the instance at each use, so a test that calls ResetForTests midway never works on a
// reference taken before the reset.
KelvurEventUtils& Kv() { return KelvurEventUtils::GetInstance(); }

// A core that never woke (not in a scene), with a recording attribution adapter, an
// open response that allows the rules, and a loopback backend for the rule fetch.
class KelvurEventUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ad counters, the play-time index and the sent unique tokens are kept here; left over
        // from an earlier test they would shift milestones and suppress unique rules.
        PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(TokenSettings().dump()));
        core().gameID = kGameId;
        core().gameSecret = kSecret;
        // The fixture and the core share this adapter. Tests can therefore take it away from the
        // core and still read from the fixture's pointer that nothing arrived.
        core().AdjustQuorvaneAdapter = adjust;
        core().openResponse = std::make_shared<OpenResponse>();
        // The rule request carries this session's start time and id, which the envelope test
        // compares with the core's current session.
        core().currentSession = SessionData::CreateSessionData();
        // What the core's wake does first: the counters start their session.
        MetaDataUtils::GetInstance();
        // Points the request queue at the loopback server. The failed-fetch test blanks this URL
        // to act as a build with no backend.
        core().RequestQueue().SetBackendUrl(server.BaseUrl());
        server.SetSecret(kSecret);
    }
    void TearDown() override { PlayerPrefs::DeleteAll(); }

    QuorvaneCore& core() { return scopedCore.core(); }

    // The tokens the attribution adapter received, in order, and forgets them.
    Strings TakeTracked() {
        // Reading empties the records, so an expected list covers only what was sent since the
        // previous read. A test may run two checks before one read to compare their combined
        // order.
        Strings tokens;
        for (const platform::RecordedCall& call : adjust->CallsOf("TrackAdjustEvent")) tokens.push_back(call.args.at(0));
        adjust->ClearRecords();
        return tokens;
    }

    // Runs the rule fetch on the core until it ends.
    void RunFetch() {
        const engine::RoutineHandle handle = engine::StartRoutine(core(), Kv().FetchTokenLogicsFromEndpoint());
        // The application has to be pumped while waiting, because the fetch is a routine that ends
        // over later steps and not inside StartRoutine.
        ASSERT_TRUE(app.PumpUntil([&] { return !engine::IsRoutineRunning(handle); }, kIoLimit));
    }
    // Replaces the current rules: sets the reply, runs a whole fetch, then confirms that the
    // parsed list equals the input. An empty list is allowed and leaves no rules. The confirmation
    // keeps a broken fetch from looking like a rule that did not hold.
    void ServeRules(const std::vector<Events>& rules) {
        server.Route("/v3/event/retrieve").Reply(200, RulesJson(rules));
        RunFetch();
        ASSERT_EQ(Kv().DynamicEvents(), rules);
    }

    // Takes raw text and not a number, so tests can also store blanks, an empty file or words. The
    // content is read as milliseconds: "3900000" is 65 minutes.
    static void SetTimeSpendMs(const std::string& text) { Utils::SaveToFile(KelvurEventUtils::TimeSpendFile, text); }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The reset therefore comes first and goes last, the clock exists before the application that
    // takes it, and the core goes before both.
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
    std::shared_ptr<platform::AdjustStandIn> adjust = std::make_shared<platform::AdjustStandIn>();
    LoopbackServer server;
};

}  // namespace

// Uses a plain TEST with its own reset, since the fixture would already have loaded settings and
// the first half needs the state before any were loaded.
TEST(AdjustTokens, ComeFromTheSettingsAndAreEmptyWhenTheBuildSetNone) {
    testsupport::ScopedSdkReset reset;
    for (const std::string& name : kTokenNames) EXPECT_EQ(AdjustTokens::Get(name), "") << name;
    EXPECT_EQ(AdjustTokens::Level_20(), "");

    // The placeholder given to Revenue_5 comes back unchanged from its getter. Recognising it is a
    // separate step, IsNotInjected, which SendToAdjust depends on.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(TokenSettings({{"Revenue_5", "TEMP_TOOLBAY_Revenue_5"}}).dump()));
    EXPECT_EQ(AdjustTokens::SettingsKey("Level_20"), "adjust_token_Level_20");
    EXPECT_EQ(AdjustTokens::FullScreenWatched_10(), "tok_FullScreenWatched_10");
    EXPECT_EQ(AdjustTokens::Level_1000(), "tok_Level_1000");
    EXPECT_EQ(AdjustTokens::RewardedWatched_50(), "tok_RewardedWatched_50");
    EXPECT_EQ(AdjustTokens::Timespend_210(), "tok_Timespend_210");
    EXPECT_EQ(AdjustTokens::Revenue_10(), "tok_Revenue_10");
    EXPECT_EQ(AdjustTokens::Ds_payment(), "tok_Ds_payment");
    EXPECT_EQ(AdjustTokens::Revenue_5(), "TEMP_TOOLBAY_Revenue_5");

    // The marker counts wherever it stands in the token: alone, at the front or in the middle.
    for (const char* token : {"TEMP_TOOLBAY", "TEMP_TOOLBAY_Level_20", "x-TEMP_TOOLBAY-y"}) {
        EXPECT_TRUE(AdjustTokens::IsNotInjected(token)) << token;
    }
    // The match is case-sensitive and needs the whole marker. An empty token is not a placeholder
    // either; SendToAdjust refuses it with a different log line.
    for (const char* token : {"", "abc123", "temp_toolbay", "TEMP_TOOL"}) {
        EXPECT_FALSE(AdjustTokens::IsNotInjected(token)) << token;
    }
}

TEST_F(KelvurEventUtilsTest, SendToAdjustSendsOnlyAFilledInjectedTokenThroughTheAdapter) {
    struct Case {
        const char* name;
        std::string token;
        bool withAdapter;
        bool adapterFails;
        bool sent;
        // With no value, the console has to stay entirely silent. With a value, the lines of
        // lineType have to be exactly this one.
        std::optional<std::string> line;  // the one line written, if any
        LogType lineType;
    };
    const std::vector<Case> cases = {
        {"real token", "abc123", true, false, true, std::nullopt, LogType::Log},
        {"empty", "", true, false, false, kNotFilled, LogType::Log},
        {"placeholder", "TEMP_TOOLBAY_Level_20",
         true, false, false,
         "<[KelvurEventUtils]> Token is not injected. Make sure you imported the toolbay correctly.", LogType::Error},
        {"no adapter", "abc123", false, false, false, std::nullopt, LogType::Log},
        {"adapter throws", "abc123", true, true, false,
         "<[KelvurEventUtils]> The attribution adapter failed to track an event: offline", LogType::Error},
    };
    for (const Case& c : cases) {
        core().AdjustQuorvaneAdapter = c.withAdapter ? adjust : nullptr;
        // Set in both directions on each pass, so a failure scripted by one case cannot carry over
        // into the next. The text "offline" reappears at the end of the expected error line, and
        // the failure comes back as false instead of escaping as an exception.
        adjust->SetFailure(c.adapterFails ? std::optional<std::string>("offline") : std::nullopt);
        console.Clear();
        EXPECT_EQ(Kv().SendToAdjust(c.token), c.sent) << c.name;
        // Reads the fixture's pointer and not the core's, so it also works in the case where the
        // core has no adapter.
        EXPECT_EQ(TakeTracked(), c.sent ? Strings{c.token} : Strings{}) << c.name;
        if (c.line) {
            EXPECT_EQ(console.Texts(c.lineType), Strings{*c.line}) << c.name;
        } else {
            EXPECT_EQ(console.Lines().size(), 0u) << c.name;
        }
    }
    // Clears the last case's failure first. The adapter is attached and working again, so the
    // false below can only come from the missing core.
    adjust->SetFailure(std::nullopt);

    QuorvaneCore::Instance = nullptr;
    EXPECT_FALSE(Kv().SendToAdjust("abc123"));
    QuorvaneCore::Instance = &core();
    EXPECT_EQ(TakeTracked(), Strings{});
}

TEST_F(KelvurEventUtilsTest, LevelMilestonesAreExactLevelsAndEveryStartChecksTheRules) {
    ServeRules({kAlways});
    // Neighbours such as 19 and 21 show that a level has to match exactly, not merely pass the
    // mark. Zero and negative levels match nothing but still lead to a rule check.
    const std::vector<std::pair<int, std::string>> cases = {
        {19, ""},    {20, "tok_Level_20"},   {21, ""},   {50, "tok_Level_50"},     {100, "tok_Level_100"},
        {200, "tok_Level_200"}, {300, "tok_Level_300"}, {500, "tok_Level_500"}, {999, ""},
        {1000, "tok_Level_1000"}, {0, ""}, {-20, ""},
    };
    for (const auto& [level, token] : cases) {
        console.Clear();
        Kv().SendLevelEvents(level);
        // The milestone goes out before the rules are checked, so level 20 gives tok_Level_20 and
        // then rule_always, while level 21 gives rule_always alone.
        const Strings expected = token.empty() ? Strings{"rule_always"} : Strings{token, "rule_always"};
        EXPECT_EQ(TakeTracked(), expected) << level;
        // A level without a milestone ends up as an empty token in SendToAdjust, which logs one
        // "not filled" line; the rule check follows all the same.
        EXPECT_EQ(console.Count(LogType::Log, kNotFilled), token.empty() ? 1u : 0u) << level;
    }
}

TEST_F(KelvurEventUtilsTest, AdMilestonesGoByTheCountBeforeTheAdAndBothCountersGoUp) {
    ServeRules({kAlways});
    struct Kind {
        const char* name;
        const char* totalKey;
        const char* sessionKey;
        const char* tokenPrefix;
        // A pointer to the member function lets both ad kinds run through the same table of
        // counts.
        void (KelvurEventUtils::*send)();
    };
    const std::vector<Kind> kinds = {
        {"interstitial", MetaDataKeys::KeyInterstitialWatchCounter, MetaDataKeys::KeySessionInterstitialWatchCounter,
         "tok_FullScreenWatched_", &KelvurEventUtils::SendInterstitialEvents},
        {"rewarded", MetaDataKeys::KeyRewardedAdWatchCounter, MetaDataKeys::KeySessionRewardedAdWatchCounter,
         "tok_RewardedWatched_", &KelvurEventUtils::SendRewardedEvents},
    };
    // The count stored before the ad, and the milestone that ad reaches.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, ""}, {9, ""}, {10, "10"}, {11, ""}, {24, ""}, {25, "25"}, {26, ""}, {49, ""}, {50, "50"}, {51, ""},
    };
    for (const Kind& kind : kinds) {
        for (const auto& [before, milestone] : cases) {
            PlayerPrefs::SetInt(kind.totalKey, before);
            // Starts at 3 whatever the total is, so the 4 expected below shows that the session
            // counter moves on its own and plays no part in the milestone.
            PlayerPrefs::SetInt(kind.sessionKey, 3);
            (Kv().*kind.send)();
            const Strings expected = milestone.empty() ? Strings{"rule_always"}
                                                       : Strings{kind.tokenPrefix + milestone, "rule_always"};
            EXPECT_EQ(TakeTracked(), expected) << kind.name << " " << before;
            // The milestone is chosen before the counter goes up: a stored 10 sends the token of
            // 10 and leaves 11, whereas a stored 9 sends none and leaves 10.
            EXPECT_EQ(PlayerPrefs::GetInt(kind.totalKey), before + 1) << kind.name << " " << before;
            EXPECT_EQ(PlayerPrefs::GetInt(kind.sessionKey), 4) << kind.name << " " << before;
        }
    }

    // The 25th interstitial sends nothing, the 26th sends the milestone of 25, and the
    // rule check already sees the new count.
    PlayerPrefs::SetInt(MetaDataKeys::KeyInterstitialWatchCounter, 24);
    ServeRules({{"rule_26", "totalInterstitialCount == 26", false}});
    Kv().SendInterstitialEvents();
    EXPECT_EQ(TakeTracked(), Strings{});
    Kv().SendInterstitialEvents();
    EXPECT_EQ(TakeTracked(), (Strings{"tok_FullScreenWatched_25", "rule_26"}));
}

TEST_F(KelvurEventUtilsTest, RevenueMilestonesTakeTheHighestReachedAndBelowOneNothingHappens) {
    ServeRules({kAlways});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Thresholds are inclusive and only the highest one reached is sent: 4.99 gives Revenue_2
    // without Revenue_1, and 5.0 gives Revenue_5. NaN compares false with every number, so it
    // reaches no threshold and behaves like an amount below one.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, ""},   {0.5, ""},          {0.999, ""},         {1.0, "Revenue_1"}, {1.2, "Revenue_1"},
        {1.99, "Revenue_1"}, {2.0, "Revenue_2"}, {4.99, "Revenue_2"}, {5.0, "Revenue_5"}, {9.99, "Revenue_5"},
        {10.0, "Revenue_10"}, {250.0, "Revenue_10"}, {-3.0, ""}, {nan, ""},
    };
    for (const auto& [revenue, milestone] : cases) {
        console.Clear();
        Kv().SendRevenueEvents(revenue);
        // No milestone: not even the rules are checked, and nothing is logged.
        const Strings expected = milestone.empty() ? Strings{} : Strings{"tok_" + milestone, "rule_always"};
        EXPECT_EQ(TakeTracked(), expected) << revenue;
        // Differs from the level events, where a missing milestone still logs a line and checks
        // the rules. Here the call ends early.
        if (milestone.empty()) {
            EXPECT_EQ(console.Lines().size(), 0u) << revenue;
        }
    }
    // Met again, sent again.
    Kv().SendRevenueEvents(1.2);
    EXPECT_EQ(TakeTracked(), (Strings{"tok_Revenue_1", "rule_always"}));

    // A milestone whose token the build left empty ends the call the same way.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(TokenSettings({{"Revenue_1", ""}}).dump()));
    console.Clear();
    Kv().SendRevenueEvents(1.2);
    EXPECT_EQ(TakeTracked(), Strings{});
    EXPECT_EQ(console.Lines().size(), 0u);
}

TEST_F(KelvurEventUtilsTest, PlayTimeIsWholeMinutesOfTheCoresFile) {
    // A missing file is the normal state of a fresh install, so it reads as zero and writes no
    // error line.
    EXPECT_EQ(KelvurEventUtils::GetTimeSpentInMinutes(), 0);  // no file yet
    EXPECT_EQ(console.Count(LogType::Error), 0u);
    // The division drops the remainder: 3959999 / 60000 is 65.99..., giving 65, and 59999 gives 0.
    // Surrounding whitespace is accepted, text that holds no number counts as 0, and a negative
    // time keeps its sign.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"3900000", 65}, {"3959999", 65}, {"59999", 0}, {"60000", 1}, {" 120000\n", 2}, {"", 0}, {"lots", 0},
        {"-60000", -1},
    };
    for (const auto& [text, minutes] : cases) {
        SetTimeSpendMs(text);
        EXPECT_EQ(KelvurEventUtils::GetTimeSpentInMinutes(), minutes) << text;
    }
}

TEST_F(KelvurEventUtilsTest, PlayTimeSendsAtMostOneMilestonePerCallInOrder) {
    ServeRules({kAlways});
    struct Case {
        // Position of the next milestone to send: 0 is 30 minutes, 1 is 60, 2 is 120 and 3 is 210.
        // From 4 upwards none are left.
        int storedIndex;
        std::int64_t minutes;
        Strings tracked;
        int indexAfter;
    };
    // Only the milestone at the stored index is compared with the minutes. With index 0 and 65
    // minutes, 30 is sent and the index becomes 1, although 60 has been reached as well; that one
    // waits for the next call. With index 2 the next mark is 120, so 65 minutes sends no milestone
    // and leaves the index alone. A negative index is only replaced when a milestone is sent: -1
    // with 65 minutes becomes 1, while -7 with 10 minutes stays -7.
    const std::vector<Case> cases = {
        // 65 minutes from the start: one milestone per call, then only rule checks.
        {0, 65, {"tok_Timespend_30", "rule_always"}, 1},
        {1, 65, {"tok_Timespend_60", "rule_always"}, 2},
        {2, 65, {"rule_always"}, 2},
        {0, 29, {"rule_always"}, 0},
        {0, 30, {"tok_Timespend_30", "rule_always"}, 1},
        {2, 120, {"tok_Timespend_120", "rule_always"}, 3},
        {3, 210, {"tok_Timespend_210", "rule_always"}, 4},
        // Past the last milestone: nothing, not even the rules.
        {4, 5000, {}, 4},
        {9, 5000, {}, 9},
        // A damaged negative index counts as the first milestone.
        {-1, 65, {"tok_Timespend_30", "rule_always"}, 1},
        {-7, 10, {"rule_always"}, -7},
    };
    for (const Case& c : cases) {
        PlayerPrefs::SetInt(KelvurEventUtils::PlayTimeCounterKey, c.storedIndex);
        Kv().SendTimeSpendEvents(c.minutes);
        EXPECT_EQ(TakeTracked(), c.tracked) << c.storedIndex << " " << c.minutes;
        EXPECT_EQ(PlayerPrefs::GetInt(KelvurEventUtils::PlayTimeCounterKey), c.indexAfter)
            << c.storedIndex << " " << c.minutes;
    }

    // And from a fresh install, calls with 65 minutes walk the milestones one by one.
    PlayerPrefs::DeleteKey(KelvurEventUtils::PlayTimeCounterKey);
    // An empty rule list keeps rule_always out of the collected tokens, leaving the milestones
    // alone.
    ServeRules({});
    Strings all;
    // The first call sends 30, the second 60, and the third finds 120 not yet reached and adds
    // nothing.
    for (int call = 0; call < 3; ++call) {
        Kv().SendTimeSpendEvents(65);
        for (const std::string& token : TakeTracked()) all.push_back(token);
    }
    EXPECT_EQ(all, (Strings{"tok_Timespend_30", "tok_Timespend_60"}));
}

TEST_F(KelvurEventUtilsTest, TheRuleCheckNeedsACoreAnOpenResponseAndTheSwitch) {
    ServeRules({kAlways});

    // The next three checks each lack one thing: the core, the open response, then its internal
    // configuration. None may crash or send, and one assertion after them covers all three.
    QuorvaneCore::Instance = nullptr;
    Kv().CheckDynamicEvents();
    QuorvaneCore::Instance = &core();
    core().openResponse.reset();
    Kv().CheckDynamicEvents();
    core().openResponse = std::make_shared<OpenResponse>();
    core().openResponse->internal_config.reset();
    Kv().CheckDynamicEvents();
    EXPECT_EQ(TakeTracked(), Strings{});
    // A check that gives up early must not use up the new session, or rules on newSession would
    // miss their first real check.
    EXPECT_FALSE(Kv().HasProcessedAppLaunch());

    core().openResponse->internal_config = std::make_shared<InternalConfig>();
    core().openResponse->internal_config->dynamic_events_enabled = false;
    console.Clear();
    Kv().CheckDynamicEvents();
    // Level 3 has no milestone, so anything tracked here could only have come from a rule.
    Kv().SendLevelEvents(3);
    EXPECT_EQ(TakeTracked(), Strings{});
    // Two checks ran with the switch off, one direct and one through the level start, yet the
    // message is counted once.
    EXPECT_EQ(console.Count(LogType::Log, "Dynamic Events Disabled"), 1u);
    EXPECT_EQ(console.Count(LogType::Log, "<ADJUSTEVENTS> Dynamic Events Disabled"), 1u);

    core().openResponse->internal_config->dynamic_events_enabled = true;
    // The switch is read at check time: the rules fetched at the start are used again without
    // another fetch.
    Kv().CheckDynamicEvents();
    EXPECT_EQ(TakeTracked(), Strings{"rule_always"});
}

TEST_F(KelvurEventUtilsTest, RulesSeeThePlayersValues) {
    PlayerPrefs::SetInt(MetaDataKeys::KeyCurrentLevel, 12);
    PlayerPrefs::SetInt(MetaDataKeys::KeyLevelCompleteCount, 11);
    PlayerPrefs::SetInt(MetaDataKeys::KeyInterstitialWatchCounter, 25);
    PlayerPrefs::SetInt(MetaDataKeys::KeyRewardedAdWatchCounter, 3);
    SetTimeSpendMs("3900000");
    // The provider returns 0.6, which lies between the two ltv bounds tested below.
    QuorvaneServices::SetLtv(std::make_shared<FixedLtv>(0.6f));

    // Each rule's token is its condition, so the sent list names the rules that held.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"level >= 10 && totalRewardedCount > 2", true},
        {"level == 12", true},
        {"levelCompleteCount == 11", true},
        {"totalInterstitialCount == 25", true},
        {"totalRewardedCount == 3", true},
        {"timespend == 65", true},
        {"timespend > 64 && timespend < 66", true},
        {"ltv > 0.5", true},
        {"ltv > 0.7", false},
        {"newSession", true},
        {"level >= 13 && totalRewardedCount > 2", false},
        {"missingValue > 1", false},
        {"level = 5", false},
        {"", false},
        {"level == \"12\"", false},
    };
    std::vector<Events> rules;
    Strings expected;
    for (const auto& [condition, holds] : cases) {
        // An empty condition gets a visible token. With an empty one SendToAdjust would refuse it
        // anyway, and the case would pass even if the condition had counted as true.
        rules.push_back({condition.empty() ? "<empty>" : condition, condition, false});
        if (holds) expected.push_back(condition);
    }
    ServeRules(rules);
    Kv().CheckDynamicEvents();
    EXPECT_EQ(TakeTracked(), expected);

    // With level 9 the first rule no longer holds.
    PlayerPrefs::SetInt(MetaDataKeys::KeyCurrentLevel, 9);
    // The rewarded count is still 3, so the level alone decides: 9 >= 10 fails.
    ServeRules({{"lvl", "level >= 10 && totalRewardedCount > 2", false}});
    Kv().CheckDynamicEvents();
    EXPECT_EQ(TakeTracked(), Strings{});
}

TEST_F(KelvurEventUtilsTest, NewSessionHoldsUntilACheckWentThroughRules) {
    // Checks before the rules arrive do not count.
    Kv().CheckDynamicEvents();
    Kv().SendLevelEvents(4);
    // One line for each check, the direct one and the one from the level start. Neither marks the
    // launch as processed, because there were no rules to go through.
    EXPECT_EQ(console.Count(LogType::Log, kNoRules), 2u);
    EXPECT_FALSE(Kv().HasProcessedAppLaunch());

    // The negated rule stands first on purpose. Were the flag flipped while the list is being
    // walked, the order of the two rules would show in the first check's result.
    ServeRules({{"later", "!newSession", false}, {"first", "newSession", false}});
    // The flag changes only after a whole pass: the first check sees newSession as true and sends
    // "first"; from the second on only "later" holds.
    const std::vector<Strings> checks = {{"first"}, {"later"}, {"later"}};
    for (const Strings& expected : checks) {
        Kv().CheckDynamicEvents();
        EXPECT_EQ(TakeTracked(), expected);
        EXPECT_TRUE(Kv().HasProcessedAppLaunch());
    }

    // A new process is a new session again.
    KelvurEventUtils::ResetForTests();
    ServeRules({{"later", "!newSession", false}, {"first", "newSession", false}});
    Kv().CheckDynamicEvents();
    Kv().CheckDynamicEvents();
    // Both checks are read together: "first" comes from the first after the reset and "later" from
    // the second.
    EXPECT_EQ(TakeTracked(), (Strings{"first", "later"}));
}

TEST_F(KelvurEventUtilsTest, AUniqueRuleIsSentOnceAcrossARestartAndOthersAtEveryCheck) {
    const std::filesystem::path prefsFile = data.path() / "prefs.db";
    // Closes the preferences file on every way out, including an ASSERT that returns early. As a
    // local object it is destroyed before the fixture's TearDown runs and before the data
    // directory member goes.
    struct CloseAtEnd {
        ~CloseAtEnd() { PlayerPrefs::Close(); }
    } closeAtEnd;
    ASSERT_TRUE(PlayerPrefs::Open(prefsFile));
    PlayerPrefs::SetInt(MetaDataKeys::KeyCurrentLevel, 3);
    // At level 3 the first three rules hold and unique_later does not, leaving one unique rule
    // that is still unused when the restart comes.
    const std::vector<Events> rules = {
        {"unique_b", "level >= 1", true}, {"repeat", "level >= 1", false}, {"unique_a", "level >= 2", true},
        {"unique_later", "level >= 5", true}};
    ServeRules(rules);
    Kv().CheckDynamicEvents();
    Kv().CheckDynamicEvents();
    // The first check sends three tokens in list order; in the second the two unique rules are
    // used up and only "repeat" remains.
    EXPECT_EQ(TakeTracked(), (Strings{"unique_b", "repeat", "unique_a", "repeat"}));
    EXPECT_EQ(Kv().SentTokens(), (std::set<std::string>{"unique_a", "unique_b"}));
    // Stored sorted and joined by commas, not in sending order: unique_b was sent first but is
    // written second.
    EXPECT_EQ(PlayerPrefs::GetString(KelvurEventUtils::SentTokensKey), "unique_a,unique_b");
    // Stored at once, not left for the end of the frame.
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());

    // A new process reads the sent set back from the stored preferences file.
    PlayerPrefs::Close();
    // Reset between closing and reopening the file, so the set checked below has to come from the
    // file and not from memory.
    KelvurEventUtils::ResetForTests();
    ASSERT_TRUE(PlayerPrefs::Open(prefsFile));
    EXPECT_EQ(Kv().SentTokens(), (std::set<std::string>{"unique_a", "unique_b"}));
    PlayerPrefs::SetInt(MetaDataKeys::KeyCurrentLevel, 5);
    ServeRules(rules);
    Kv().CheckDynamicEvents();
    // At level 5 all four conditions hold, but two unique tokens were restored as sent. That
    // leaves "repeat" and unique_later, which is now used up too.
    EXPECT_EQ(TakeTracked(), (Strings{"repeat", "unique_later"}));
    EXPECT_EQ(PlayerPrefs::GetString(KelvurEventUtils::SentTokensKey), "unique_a,unique_b,unique_later");
}

TEST_F(KelvurEventUtilsTest, StoredSentTokensDropEmptyPieces) {
    // The stored text is split at commas; empty pieces are dropped and duplicates collapse, so
    // ",a,,b," and "b,a,b" both give a and b.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"", {}}, {",", {}}, {"a", {"a"}}, {",a,,b,", {"a", "b"}}, {"b,a,b", {"a", "b"}},
    };
    for (const auto& [stored, tokens] : cases) {
        PlayerPrefs::SetString(KelvurEventUtils::SentTokensKey, stored);
        // Comes after the string is stored, so the next call to Kv() reads the new text instead of
        // keeping the previous case's set.
        KelvurEventUtils::ResetForTests();
        EXPECT_EQ(Kv().SentTokens(), tokens) << stored;
    }
}

TEST_F(KelvurEventUtilsTest, AUniqueRuleThatCouldNotBeSentIsNotUsedUp) {
    struct Case {
        const char* name;
        std::string token;
        bool withAdapter;
        bool adapterFails;
    };
    // One row for each way SendToAdjust can return false. A unique rule may only be marked as sent
    // once the token has really gone out.
    const std::vector<Case> cases = {
        {"empty token", "", true, false},
        {"placeholder token", "TEMP_TOOLBAY_rule", true, false},
        {"no adapter", "once", false, false},
        {"adapter fails", "once", true, true},
    };
    for (const Case& c : cases) {
        core().AdjustQuorvaneAdapter = c.withAdapter ? adjust : nullptr;
        adjust->SetFailure(c.adapterFails ? std::optional<std::string>("offline") : std::nullopt);
        ServeRules({{c.token, "true", true}});
        Kv().CheckDynamicEvents();
        EXPECT_EQ(TakeTracked(), Strings{}) << c.name;
        EXPECT_TRUE(Kv().SentTokens().empty()) << c.name;
        // The key must not exist at all, not even with an empty value. The rows share the same
        // preferences, so a token recorded by one would also fail the rows after it.
        EXPECT_FALSE(PlayerPrefs::HasKey(KelvurEventUtils::SentTokensKey)) << c.name;
    }

    // Once it can go, it goes, once.
    adjust->SetFailure(std::nullopt);
    core().AdjustQuorvaneAdapter = adjust;
    // The list still holds the last row's rule "once", which the earlier failures did not use up.
    // Two checks therefore give a single send.
    Kv().CheckDynamicEvents();
    Kv().CheckDynamicEvents();
    EXPECT_EQ(TakeTracked(), Strings{"once"});
    EXPECT_EQ(PlayerPrefs::GetString(KelvurEventUtils::SentTokensKey), "once");
}

TEST_F(KelvurEventUtilsTest, TheFetchPostsTheSignedSessionEnvelopeToTheRetrievePath) {
    // Exercises lenient parsing: four entries give three rules. A missing "unique" and the
    // non-boolean "yes" both become false, the bare 7 is skipped, and the entry without a token is
    // kept with an empty one.
    server.Route("/v3/event/retrieve").Reply(200, R"({"events":[{"token":"t1","condition":"level > 1","unique":true},
        {"token":"t2","condition":"true"}, 7, {"condition":"false","unique":"yes"}]})");
    RunFetch();
    EXPECT_EQ(Kv().DynamicEvents(),
              (std::vector<Events>{{"t1", "level > 1", true}, {"t2", "true", false}, {"", "false", false}}));

    ASSERT_EQ(server.RequestCount(), 1u);
    const testsupport::RecordedRequest request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v3/event/retrieve");
    EXPECT_TRUE(request.signatureValid);
    EXPECT_EQ(request.Header("GameID"), kGameId);
    // The ordered variant keeps the keys as they were sent; plain nlohmann::json would sort them,
    // and the order could not be compared below.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(request.body);
    Strings keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (Strings{"data", "current_session_id", "is_offline", "is_fail"}));
    // The envelope identifies the session by its start time, whereas the inner data uses the value
    // of GetSessionID.
    EXPECT_EQ(body["current_session_id"], core().GetCurrentSession()->start_time);
    EXPECT_EQ(body["is_offline"], false);
    EXPECT_EQ(body["is_fail"], false);
    ASSERT_TRUE(body["data"].is_string());
    // "data" is a string that itself contains JSON, so it takes a second parse to reach its
    // fields.
    const nlohmann::json inner = nlohmann::json::parse(body["data"].get<std::string>());
    EXPECT_EQ(inner["session_id"], core().GetCurrentSession()->GetSessionID());
    EXPECT_EQ(inner["sdk_version"], std::string(QuorvaneCore::SdkVersion));
}

TEST_F(KelvurEventUtilsTest, AFailedFetchLeavesAnEmptyList) {
    struct Case {
        const char* name;
        std::function<void(LoopbackServer&)> script;
        bool withBackend;
        std::string line;
        LogType lineType;
    };
    // An error status and a dropped connection end in the same message, and the valid JSON sent
    // with the 500 is not used. An empty body and a JSON null are not errors: they are logged as
    // "no logic" at the ordinary level. The parse error is given only up to the library's
    // exception name, so its detailed wording does not matter.
    const std::vector<Case> cases = {
        {"error status", [](LoopbackServer& s) { s.Route("/v3/event/retrieve").Reply(500, R"({"events":[]})"); },
         true, "<[KelvurEventUtils]> Error parsing JSON: Request Error", LogType::Error},
        {"dropped", [](LoopbackServer& s) { s.Route("/v3/event/retrieve").Drop(); }, true,
         "<[KelvurEventUtils]> Error parsing JSON: Request Error", LogType::Error},
        {"not json", [](LoopbackServer& s) { s.Route("/v3/event/retrieve").Reply(200, "<html>"); }, true,
         "<[KelvurEventUtils]> Error parsing JSON: [json.exception.parse_error", LogType::Error},
        {"empty body", [](LoopbackServer& s) { s.Route("/v3/event/retrieve").Reply(200, ""); }, true,
         "<[KelvurEventUtils]> No logic received from the server", LogType::Log},
        {"null body", [](LoopbackServer& s) { s.Route("/v3/event/retrieve").Reply(200, "null"); }, true,
         "<[KelvurEventUtils]> No logic received from the server", LogType::Log},
        {"no backend", [](LoopbackServer&) {}, false,
         "<[KelvurEventUtils]> Error parsing JSON: No SDK backend configured", LogType::Error},
    };
    for (const Case& c : cases) {
        core().RequestQueue().SetBackendUrl(server.BaseUrl());
        // Fills the list first. Finding it empty afterwards then proves that the failed fetch
        // cleared the old rules, and not just that none had ever been loaded.
        ServeRules({kAlways});
        c.script(server);
        // Has to come after ServeRules, which needs a working backend; the start of each pass puts
        // the URL back.
        if (!c.withBackend) core().RequestQueue().SetBackendUrl("");
        console.Clear();
        RunFetch();
        EXPECT_TRUE(Kv().DynamicEvents().empty()) << c.name;
        EXPECT_EQ(console.Count(c.lineType, c.line), 1u) << c.name;

        // With the list cleared, the rule that held before is no longer sent, and the check
        // reports that there is nothing to go through.
        Kv().CheckDynamicEvents();
        EXPECT_EQ(TakeTracked(), Strings{}) << c.name;
        EXPECT_EQ(console.Count(LogType::Log, kNoRules), 1u) << c.name;
    }
}

TEST_F(KelvurEventUtilsTest, ALevelStartChecksTheRulesWithTheLevelJustStarted) {
    // Comes before the first LevelStarted, as this test reaches the level events through Quorvane
    // and not by calling SendLevelEvents itself.
    KelvurEventUtils::Install();
    // Leaves 11 behind as the stored level. If the check at the next start used the level from
    // before it, it would see 11 and miss at_12.
    Quorvane::LevelStarted(11, "L11");
    ServeRules({{"at_12", "level == 12", false}, {"at_20", "level == 20", false}});

    Quorvane::LevelStarted(12, "L12");
    EXPECT_EQ(TakeTracked(), Strings{"at_12"});
    Quorvane::LevelStarted(20, "L20");
    EXPECT_EQ(TakeTracked(), (Strings{"tok_Level_20", "at_20"}));
    // Other checks read the stored level, which is the same one by now.
    Kv().CheckDynamicEvents();
    // Only the rule is sent this time: a plain check does not look at level milestones, so
    // tok_Level_20 is not repeated.
    EXPECT_EQ(TakeTracked(), Strings{"at_20"});
}

namespace {

// A game process as far as the SDK can tell: the core wakes from the first scene of a
// build with the test's settings and talks to the loopback backend.
struct AttributionProcessTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::TempDir scenes{"attribution-scenes"};
    testsupport::ConsoleCapture console;
    LoopbackServer server;
    engine::VirtualClock clock;
    // Optional so that a test can end one runtime and start another within the same fixture.
    // Declared after the clock it takes, it is destroyed before it.
    std::optional<engine::Runtime> runtime;
    std::shared_ptr<platform::AdjustStandIn> adjust = std::make_shared<platform::AdjustStandIn>();

    void SetUp() override {
        PlayerPrefs::DeleteAll();
        // The scene names its component by the text "QuorvaneCore", so the type has to be
        // registered before the scene is loaded.
        RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before Start loads it.
        std::ofstream(scenes / "sdk.json")
            << R"({"objects": [{"name": "QuorvaneSDK", "components": [{"type": "QuorvaneCore"}]}]})";
        // Lists a single scene, which makes it index 0, the one Start loads.
        std::ofstream(scenes / "build.json") << R"({"scenes": ["sdk.json"]})";
        server.SetSecret(kSecret);
        server.Route("/v3/event").Reply(200, "{}");
        nlohmann::json settings = TokenSettings();
        // Here the backend address arrives through the settings, as in a real build, whereas the
        // other fixture sets it on the request queue by hand.
        settings["sdk_backend_url"] = server.BaseUrl();
        ASSERT_TRUE(QuorvaneSettings::LoadFromText(settings.dump()));
    }
    void TearDown() override {
        // Ends the runtime before the preferences are wiped, so anything it stores while shutting
        // down is removed as well.
        runtime.reset();
        PlayerPrefs::DeleteAll();
    }

    engine::Application& Start() {
        // The old runtime is gone before the next one starts, so two never overlap. Preferences
        // are left alone here, which is what lets a second Start act as a restart of the same
        // install.
        runtime.reset();
        runtime.emplace(clock);
        EXPECT_TRUE(engine::SceneManager::Instance().LoadBuild(scenes / "build.json"));
        EXPECT_TRUE(engine::SceneManager::Instance().LoadSceneImmediate(0));
        // One frame is run before the core is expected to exist and is configured below.
        runtime->app().RunFrames(1);
        EXPECT_NE(QuorvaneCore::Instance, nullptr);
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        // Attached only now, because the scene creates the core. The same adapter serves the next
        // process too, so its records pile up until they are cleared.
        QuorvaneCore::Instance->AdjustQuorvaneAdapter = adjust;
        return runtime->app();
    }

    // Counts by path, since the server also receives requests other than the rule fetch.
    std::size_t RetrieveRequests() const {
        std::size_t count = 0;
        for (const testsupport::RecordedRequest& request : server.Requests()) {
            if (request.target == "/v3/event/retrieve") ++count;
        }
        return count;
    }

    // Unlike TakeTracked it keeps the records, so expected lists grow over the test and repeat
    // what was sent before.
    Strings Tracked() const {
        Strings tokens;
        for (const platform::RecordedCall& call : adjust->CallsOf("TrackAdjustEvent")) tokens.push_back(call.args.at(0));
        return tokens;
    }
};

}  // namespace

TEST_F(AttributionProcessTest, RulesFetchedAfterTheOpenResponseDriveAttributionEvents) {
    server.Route("/v3/event/retrieve").Reply(200, R"({"events": [
        {"token": "rule_veteran", "condition": "level >= 10 && totalRewardedCount > 2", "unique": true},
        {"token": "rule_first_check", "condition": "newSession", "unique": false},
        {"token": "rule_returning", "condition": "!newSession && level > 100", "unique": false}]})");
    engine::Application& app = Start();
    QuorvaneCore& core = *QuorvaneCore::Instance;

    // No fetch is started by hand here: applying an open response with the switch on is what has
    // to trigger it.
    core.ApplyOpenResponse(OpenResponse::FromJsonText(R"({"internal_config": {"dynamic_events_enabled": true}})"));
    ASSERT_TRUE(app.PumpUntil([&] { return !KelvurEventUtils::GetInstance().DynamicEvents().empty(); }, kIoLimit));
    EXPECT_EQ(RetrieveRequests(), 1u);
    EXPECT_TRUE(server.Requests().back().signatureValid);

    // Level 12 is no milestone. The rewarded count is still 0, so rule_veteran fails, and
    // rule_returning needs a later check; only the newSession rule holds.
    Quorvane::LevelStarted(12, "L12");
    EXPECT_EQ(Tracked(), Strings{"rule_first_check"});
    // The count goes 1, 2, 3, 4. At the third ad 3 > 2 holds and rule_veteran is sent; at the
    // fourth it still holds but is used up. None of these counts reaches an ad milestone.
    for (int ad = 0; ad < 4; ++ad) KelvurEventUtils::GetInstance().SendRewardedEvents();
    EXPECT_EQ(Tracked(), (Strings{"rule_first_check", "rule_veteran"}));
    // Level 101 is past the exact milestone of 100, so no level token goes out, but "level > 100"
    // now holds in a session that is no longer new.
    Quorvane::LevelStarted(101, "L101");
    EXPECT_EQ(Tracked(), (Strings{"rule_first_check", "rule_veteran", "rule_returning"}));

    // The next process asks again, is in a new session, and keeps the unique rule used up.
    KelvurEventUtils::ResetForTests();
    Start();
    QuorvaneCore::Instance->ApplyOpenResponse(
        OpenResponse::FromJsonText(R"({"internal_config": {"dynamic_events_enabled": true}})"));
    ASSERT_TRUE(runtime->app().PumpUntil([&] { return !KelvurEventUtils::GetInstance().DynamicEvents().empty(); },
                                         kIoLimit));
    EXPECT_EQ(RetrieveRequests(), 2u);
    // Drops the first process's tokens, so the list below belongs to the second one alone.
    adjust->ClearRecords();
    // The stored level is still 101. The first ad's check is the new session's first and sends
    // rule_first_check; the second sends rule_returning. The conditions of rule_veteran hold both
    // times, but its token was remembered as sent.
    KelvurEventUtils::GetInstance().SendRewardedEvents();
    KelvurEventUtils::GetInstance().SendRewardedEvents();
    EXPECT_EQ(Tracked(), (Strings{"rule_first_check", "rule_returning"}));
}

TEST_F(AttributionProcessTest, AnOpenResponseWithoutTheSwitchAsksForNoRules) {
    // The route offers a rule that always holds, so an unwanted fetch would show up both in the
    // request count and among the tracked tokens.
    server.Route("/v3/event/retrieve").Reply(200, R"({"events": [{"token": "t", "condition": "true"}]})");
    engine::Application& app = Start();
    QuorvaneCore::Instance->ApplyOpenResponse(
        OpenResponse::FromJsonText(R"({"internal_config": {"dynamic_events_enabled": false}})"));
    // The open response's remote configuration set the log level again.
    QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    // Gives a fetch time to start, so that the zero counted below means something.
    app.RunFrames(30);
    Quorvane::LevelStarted(20, "L20");
    Quorvane::LevelStarted(21, "L21");
    // Waits until other requests have arrived, which shows that the connection works and that only
    // the rule request is absent.
    ASSERT_TRUE(app.PumpUntil([&] { return server.RequestCount() >= 2; }, kIoLimit));
    EXPECT_EQ(RetrieveRequests(), 0u);
    // The milestone is not a rule: it still goes.
    EXPECT_EQ(Tracked(), Strings{"tok_Level_20"});
    // Two levels were started with the switch off, yet the message appears once.
    EXPECT_EQ(console.Count(LogType::Log, "<ADJUSTEVENTS> Dynamic Events Disabled"), 1u);
}
