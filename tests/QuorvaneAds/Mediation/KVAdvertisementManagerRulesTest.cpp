/*
 * Checks the decisions that gate interstitials, banners and the rate-us prompt: which AdShowResult
 * comes back, which parameters the rule-check event carries, and when a start-up lock lets go. A
 * test sets play time and remote values first and then initialises the rules, because that is when
 * they are read. After that it moves the virtual time with app().RunFor and the level with
 * AtLevel, or writes the manager's fields directly to bring one rule into play. Outcomes are read
 * from return values, the captured log and the queued events.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../AdsTestSupport.h"
#include "ManagerOnStandIn.h"
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/ReviewFlowStandIn.h"

using QuorvaneSDK::AdShowResult;

namespace {

// The manager is created without a call to Init, so a test decides which rules it initialises and
// when. The preload still comes once enough time has run, and it sets up the banner rules on its
// own.
struct RulesTest : adstest::ManagerOnStandIn {
    RulesTest() { manager = Create(); }

    static void AtLevel(int level) { MonitoringUtils::GetInstance().SetCurrentLevel(level, "level"); }

    // The parameters of the latest event of a type, of every kind, by key.
    std::map<std::string, nlohmann::json> LastParams(const std::string& type) {
        std::map<std::string, nlohmann::json> params;
        const std::vector<nlohmann::json> events = EventsOf(type);
        // With no such event the map stays empty, so a comparison fails normally; events.back() on
        // an empty vector would be undefined behaviour.
        if (events.empty()) return params;
        for (const char* kind : {"string", "int", "double"}) {
            // Merging the kinds lets a test compare the whole parameter set at once. Should a key
            // occur under two kinds, the later kind in the list wins.
            for (const auto& [key, value] : adstest::EventParams(events.back(), kind)) params[key] = value;
        }
        return params;
    }

    KVAdvertisementManager* manager = nullptr;
};

}  // namespace

// Play time is held in milliseconds and the delays in seconds: 1'250'000 becomes 1250, which is
// past both the 1249 set here and the banner's 1200. Nothing is left to wait for, so the timer
// pointers must stay null as well as the flags false.
TEST_F(RulesTest, APlayTimeAboveTheDelayMeansNoLockAndNoTimer) {
    core().timeSpend = 1'250'000;  // 1250 s played in earlier sessions
    SetRemote({{"toolbay_ads_first_interstitial_delay", "1249"}, {"toolbay_banner_enabled", "true"}});
    manager->InitInterstitialRules();
    manager->InitBannerRules();  // the default 1200 s
    EXPECT_FALSE(manager->_isIntLocked);
    EXPECT_EQ(manager->_intTimer, nullptr);
    EXPECT_FALSE(manager->_isBannerDelayLocked);
    EXPECT_EQ(manager->_bannerDelayTimer, nullptr);
    EXPECT_EQ(manager->ShouldShowBanner(), AdShowResult::Allowed);
    EXPECT_EQ(LastParams("ads_banner_rule_check"), (std::map<std::string, nlohmann::json>{{"result", "Allowed"}}));
    EXPECT_EQ(EventsOf("ads_banner_rule_check")[0]["level"], -1);
}

// The lock lasts for the delay minus the whole seconds already played: 2'500 ms counts as 2, so 5
// - 2 = 3 remain. Three ticks take the counter to 2, 1 and 0 with the lock still on, and the next
// tick releases it.
TEST_F(RulesTest, AThreeSecondLockIsReleasedOnTheFourthTick) {
    core().timeSpend = 2'500;  // 2 whole seconds
    // The -1 values switch both level rules off, so the lock is what refuses at first and the
    // later Allowed shows its release.
    SetRemote({{"toolbay_ads_first_interstitial_delay", "5"}, {"toolbay_ads_interstitial_first_level_to_display", "-1"},
               {"toolbay_ads_interstitial_level_frequency", "-1"}});
    manager->InitInterstitialRules();
    manager->InitInterstitialRules();  // once only
    EXPECT_EQ(Logged("<INTERSTITIAL-RULES> Initializing Interstitial Rules"), 1u);
    ASSERT_TRUE(manager->_isIntLocked);
    EXPECT_EQ(manager->_intRemainingTime, 3);
    EXPECT_EQ(manager->ShouldShowInterstitial(), AdShowResult::FirstDelayLock);
    EXPECT_EQ(LastParams("ads_interstitial_rule_check")["first_delay_remaining"], 3);
    // Each tick reaches the manager through its action queue, a frame after the second.
    app().RunFor(0.1);
    // The 0.1 s run beforehand places these checks just after a tick has been handled, not on the
    // tick itself.
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        app().RunFor(1.0);
        EXPECT_TRUE(manager->_isIntLocked);
        EXPECT_EQ(manager->_intRemainingTime, 3 - tick);
    }
    app().RunFor(1.0);
    EXPECT_FALSE(manager->_isIntLocked);
    EXPECT_EQ(manager->ShouldShowInterstitial(), AdShowResult::Allowed);
    // The timer stopped: nothing changes any more.
    app().RunFor(5);
    EXPECT_EQ(manager->_intRemainingTime, 0);
    EXPECT_FALSE(manager->_isIntLocked);
}

// The defaults are a first level of 15 and a frequency of 2. The first level itself does not
// qualify: 15 is refused, 16 goes on to the frequency rule. There 16 - 15 = 1 is too few, while 17
// - 15 = 2 is enough.
TEST_F(RulesTest, LevelRulesWithTheDefaults) {
    manager->InitInterstitialRules();
    struct Case {
        int level;
        int lastAdLevel;
        AdShowResult expected;
    };
    for (const Case& c : {Case{15, 0, AdShowResult::LevelNotReached}, Case{16, 15, AdShowResult::LevelFrequency},
                          Case{17, 15, AdShowResult::Allowed}, Case{1, 0, AdShowResult::LevelNotReached}}) {
        SCOPED_TRACE(c.level);
        AtLevel(c.level);
        manager->_lastLevelAdDisplayed = c.lastAdLevel;
        EXPECT_EQ(manager->CheckLevelRules(), c.expected);
        EXPECT_EQ(manager->ShouldShowInterstitial(), c.expected);
    }
    manager->_firstLevelToDisplay = -1;
    manager->_levelFrequency = -1;
    EXPECT_EQ(manager->CheckLevelRules(), AdShowResult::Allowed);
}

// Both numbers in the first part are 30 but mean different things: 130 - 100 = 30 s have passed
// since the rewarded ad, which the event reports, and 60 - 30 = 30 s are still to wait, which the
// log reports.
TEST_F(RulesTest, TheTimerRule) {
    manager->InitInterstitialRules();  // interval 60
    // A rewarded ad closed 30 s ago: 30 s of cool-down left.
    AtLevel(20);
    app().RunFor(130);
    manager->_lastTimeRewardedDisplayed = 100;
    EXPECT_EQ(manager->ShouldShowInterstitial(), AdShowResult::TimerCooldown);
    EXPECT_EQ(Logged("<INTERSTITIAL-RULES> TimerLock: Rewarded cooldown still in interval: 30"), 1u);
    EXPECT_EQ(LastParams("ads_interstitial_rule_check")["time_since_last_rewarded"], 30);
    // With its key off the rewarded ad is ignored.
    SetRemote({{"toolbay_ads_rewarded_resets_interstitial_timer", "false"}});
    // Clearing the flag lets InitInterstitialRules run again and read the changed remote value;
    // otherwise a repeated call does nothing.
    manager->_rulesInitialized = false;
    manager->InitInterstitialRules();
    EXPECT_EQ(manager->ShouldShowInterstitial(), AdShowResult::Allowed);
    manager->_rewardedResetsInterTimer = true;
    // 0 means that no rewarded ad has been shown, so this rule stays out of the checks below
    // although it is switched on again.
    manager->_lastTimeRewardedDisplayed = 0;

    // The remaining half second truncates to nothing.
    manager->_lastTimeAdDisplayed = 200;
    // 60 - 59.5 = 0.5 becomes 0 and counts as ready; 60 - 58.5 = 1.5 becomes 1 and is refused,
    // with that 1 in the log.
    EXPECT_TRUE(manager->IsTimerReady(259.5f));
    EXPECT_FALSE(manager->IsTimerReady(258.5f));
    EXPECT_EQ(Logged("<INTERSTITIAL-RULES> TimerLock: Still in interval: 1"), 1u);
    manager->_interstitialDisplayInterval = 0;
    EXPECT_TRUE(manager->IsTimerReady(200.5f));
    manager->_interstitialDisplayInterval = 60;

    // No interstitial yet: "incremental" and "all" wait for 90 s after start-up.
    manager->_lastTimeAdDisplayed = 0;
    for (const char* logic : {"incremental", "all"}) {
        SCOPED_TRACE(logic);
        manager->_interShowLogic = logic;
        // The start-up wait is not truncated like the interval: being 0.1 s short is still a
        // refusal.
        EXPECT_FALSE(manager->IsTimerReady(89.9f));
        EXPECT_TRUE(manager->IsTimerReady(90));
    }
    manager->_interShowLogic = "level_based";
    EXPECT_TRUE(manager->IsTimerReady(1));
    // A lock holds whatever the times.
    manager->_isIntLocked = true;
    EXPECT_FALSE(manager->IsTimerReady(1000));
}

// Asks for an interstitial once per case and compares the full parameter set of the event, so a
// stray parameter fails as well as an absent one. The loop first restores a state in which an
// interstitial is allowed, then the case changes what leads to its result.
TEST_F(RulesTest, EachResultReportsItsParameters) {
    using Params = std::map<std::string, nlohmann::json>;
    core().firstInstallTime = Utils::Timestamp() - 86'400'000LL * 5 / 2;  // two and a half days ago
    manager->InitInterstitialRules();
    AtLevel(16);
    app().RunFor(42.5);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        AdShowResult expected;
        Params extra;
    };
    const Case cases[] = {
        {"disabled", [&] { manager->_isInterstitialEnabled = false; }, AdShowResult::InterstitialDisabled,
         {{"toolbay_interstitial_enabled", 0}}},
        {"ad free", [&] { manager->_isAdFreeDay = true; }, AdShowResult::AdFreePeriod,
         {{"days_since_install", 2}, {"ad_free_days", 1}}},
        {"first delay", [&] {
             manager->_isIntLocked = true;
             manager->_intRemainingTime = 7;
         },
         AdShowResult::FirstDelayLock, {{"first_delay_remaining", 7}}},
        {"cool-down", [&] { manager->_lastTimeAdDisplayed = 12.2f; }, AdShowResult::TimerCooldown,
         {{"time_since_last_ad", 30}, {"time_since_last_rewarded", -1}, {"display_interval", 60}}},
        {"level not reached", [&] { manager->_firstLevelToDisplay = 16; }, AdShowResult::LevelNotReached,
         {{"first_level_to_display", 16}}},
        {"level frequency", [&] { manager->_lastLevelAdDisplayed = 15; }, AdShowResult::LevelFrequency,
         {{"level_frequency", 2}, {"levels_since_last_ad", 1}}},
        {"allowed", [] {}, AdShowResult::Allowed, {}},
        {"incremental skips the level rule",
         [&] {
             manager->_interShowLogic = "incremental";
             // At 42.5 s the usual start-up wait of 90 s would refuse, and 40 lets the case
             // through. The loop does not restore this field, so a case added after this one would
             // run with 40 too.
             manager->_firstInterDisplayTimeAfterStart = 40;
         },
         AdShowResult::Allowed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->_isInterstitialEnabled = true;
        manager->_isAdFreeDay = false;
        manager->_isIntLocked = false;
        manager->_lastTimeAdDisplayed = 0;
        manager->_firstLevelToDisplay = 15;
        manager->_lastLevelAdDisplayed = 0;
        manager->_interShowLogic = "level_based";
        c.arrange();
        EXPECT_EQ(manager->ShouldShowInterstitial(), c.expected);
        Params expected = c.extra;
        expected["result"] = Utils::GetEnumMemberValue(c.expected);
        expected["display_logic"] = manager->_interShowLogic;
        expected["level"] = 16;
        expected["time_since_start"] = 42;
        EXPECT_EQ(LastParams("ads_interstitial_rule_check"), expected);
        EXPECT_EQ(EventsOf("ads_interstitial_rule_check").back()["level"], 16);
    }

    // The preload set the banner rules up 0.5 s in: off by default, locked for 1200 s,
    // 41 ticks ago.
    EXPECT_EQ(manager->ShouldShowBanner(), AdShowResult::BannerDisabled);
    EXPECT_EQ(LastParams("ads_banner_rule_check"), (Params{{"result", "BannerDisabled"}, {"toolbay_banner_enabled", 0}}));
    // The order of the checks shows here: the lock is on throughout, yet a disabled banner and an
    // ad-free day are both reported ahead of it. Once enabled, the banner has 1200 - 41 = 1159 s
    // left to wait.
    manager->_isBannerEnabled = true;
    EXPECT_EQ(manager->ShouldShowBanner(), AdShowResult::BannerDelayLock);
    EXPECT_EQ(LastParams("ads_banner_rule_check"),
              (Params{{"result", "BannerDelayLock"}, {"banner_delay_remaining", 1159}}));
    manager->_isAdFreeDay = true;
    EXPECT_EQ(manager->ShouldShowBanner(), AdShowResult::AdFreePeriod);
    EXPECT_EQ(LastParams("ads_banner_rule_check"),
              (Params{{"result", "AdFreePeriod"}, {"days_since_install", 2}, {"ad_free_days", 1}}));
}

// With rate-us off, initialising, asking and completing a level create no timer and queue neither
// event. Level 50 is set so that a low level cannot be the reason.
TEST_F(RulesTest, RateUsAsBuiltOnlyLogs) {
    manager->InitRateUs();
    manager->ShowRateUs();
    AtLevel(50);
    Quorvane::OnLevelCompleted.Raise();
    EXPECT_EQ(Logged("<RATE-US> Initializing RateUs functionality"), 1u);
    EXPECT_EQ(Logged("<RATE-US> Rate Us disabled via remote config"), 2u);
    EXPECT_EQ(manager->_rateUsTimer, nullptr);
    EXPECT_TRUE(EventsOf("RateUsEvent_ShowCalled").empty());
    EXPECT_TRUE(EventsOf("RateUsEvent_NotShowCalled").empty());
}

TEST_F(RulesTest, RateUsSwitchedOnFollowsItsLevelAndTimerRules) {
    auto review = std::make_shared<platform::ReviewFlowStandIn>();
    QuorvaneStoreReview::SetReviewManagerFactory(platform::ReviewFlowStandIn::FactoryFor(review));
    manager->_isRateUsEnabled = true;  // nothing in the build turns it on
    SetRemote({{"toolbay_rate_us_first_delay", "2"}, {"toolbay_rate_us_level_frequency", "3"},
               {"toolbay_rate_us_display_interval", "100"}});
    manager->InitRateUs();
    ASSERT_TRUE(manager->_isRateUsLocked);

    // Level 11 is past the first level, but the lock holds.
    AtLevel(11);
    Quorvane::OnLevelCompleted.Raise();
    ASSERT_EQ(EventsOf("RateUsEvent_NotShowCalled").size(), 1u);
    // While the lock holds, both rules report False whatever the level is. The flags travel as
    // strings and the times as doubles.
    EXPECT_EQ(LastParams("RateUsEvent_NotShowCalled"),
              (std::map<std::string, nlohmann::json>{{"is_level_ready", "False"},
                                                     {"is_timer_ready", "False"},
                                                     {"time_since_last_time_rate_us_displayed", 0.0},
                                                     {"last_displayed_rate_us_time", 0.0}}));
    EXPECT_EQ(Logged("<RATE-US> LOCKED on ShowRateUs"), 1u);

    app().RunFor(3.1);  // the lock's third tick releases it
    ASSERT_FALSE(manager->_isRateUsLocked);
    Quorvane::OnLevelCompleted.Raise();
    ASSERT_EQ(EventsOf("RateUsEvent_ShowCalled").size(), 1u);
    EXPECT_EQ(EventsOf("RateUsEvent_ShowCalled")[0]["level"], 11);
    app().RunFrames(2);
    EXPECT_EQ(Logged("<RATE-US> Rate Us popup was shown successfully"), 1u);
    EXPECT_EQ(manager->_lastLevelRateUsDisplayed, 11);
    EXPECT_NEAR(manager->_lastTimeRateUsDisplayed, 3.1, 0.1);

    // Two levels on is too soon for a frequency of 3; three on the interval still holds.
    AtLevel(13);
    // 13 - 11 = 2 levels are below the frequency of 3, and 14 - 11 = 3 meet it. Hardly any of the
    // 100 s interval has passed by then, so at level 14 the timer alone refuses.
    manager->ShowRateUs();
    EXPECT_EQ(LastParams("RateUsEvent_NotShowCalled")["is_level_ready"], "False");
    AtLevel(14);
    manager->ShowRateUs();
    EXPECT_EQ(LastParams("RateUsEvent_NotShowCalled")["is_level_ready"], "True");
    EXPECT_EQ(LastParams("RateUsEvent_NotShowCalled")["is_timer_ready"], "False");
    app().RunFor(100);
    manager->ShowRateUs();
    EXPECT_EQ(EventsOf("RateUsEvent_ShowCalled").size(), 2u);

    // A failed prompt keeps the last shown level and time.
    review->Push({platform::ReviewFlowStandIn::Outcome::RequestFails});
    // Another 100 s and 20 - 14 = 6 levels satisfy both rules, so the prompt is really requested
    // and it is the request that fails.
    app().RunFor(100);
    AtLevel(20);
    manager->ShowRateUs();
    app().RunFrames(2);
    EXPECT_EQ(Logged("<RATE-US> Rate Us popup couldn't be shown"), 1u);
    EXPECT_EQ(manager->_lastLevelRateUsDisplayed, 14);
    review->JoinThreads();
}

// A first delay of 0 means no lock. The first attempt is due at 5 s and the next one 10 s later,
// so the checks find none at 4.9 s, one at 5.1 s and two at 15.1 s.
TEST_F(RulesTest, RateUsIncrementalAsksAfterItsFirstWaitThenEveryInterval) {
    manager->_isRateUsEnabled = true;
    SetRemote({{"toolbay_rate_us_display_logic", "incremental"}, {"toolbay_rate_us_first_delay", "0"},
               {"toolbay_rate_us_first_display_after_start", "5"}, {"toolbay_rate_us_display_interval", "10"}});
    manager->InitRateUs();
    EXPECT_FALSE(manager->_isRateUsLocked);
    AtLevel(3);
    Quorvane::OnLevelCompleted.Raise();  // the level handler is for "level_based" only
    app().RunFor(4.9);
    EXPECT_TRUE(EventsOf("RateUsEvent_ShowCalled").empty());
    app().RunFor(0.2);
    EXPECT_EQ(EventsOf("RateUsEvent_ShowCalled").size(), 1u);
    // No review library on this machine: never shown, so the timer rule stays ready.
    app().RunFor(10);
    EXPECT_EQ(EventsOf("RateUsEvent_ShowCalled").size(), 2u);
    EXPECT_TRUE(EventsOf("RateUsEvent_NotShowCalled").empty());
}
