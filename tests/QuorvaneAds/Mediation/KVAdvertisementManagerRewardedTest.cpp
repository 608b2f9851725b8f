/*
 * Checks how KVAdvertisementManager shows rewarded ads and reports one outcome per show, including
 * when an interstitial takes the rewarded ad's place. The scripted SDK decides fills, displays and
 * closing times, Advance moves the clock, and the outcomes arrive through
 * rewardedAdResultCallback, through static events and in the ad event log. Fixed scenarios cover
 * skips, early rewards, late revenue, replacements and failures. A seeded random run at the end
 * then checks that no show yields two results. Remote values, settings and unit scripts are set
 * before Start, while callbacks are swapped after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CycleTestSupport.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"

using cycletest::kInter;
using cycletest::kRewarded;
using Category = KelvurRewardedAd::RewardedAdCategory;
using RwSource = KelvurRewardedAd::RewardedAdSource;
using Result = KVRewardedAdResult;
using platform::RecordedCall;

namespace {

// Gives the TEST_F cases one fixture each. The tests that loop over cases build their own
// CycleFixture inside the loop instead, so that no loaded ad, result or event carries over from
// one round to the next.
struct RewardedTest : ::testing::Test, cycletest::CycleFixture {
    static constexpr AdInitConfig kRewardedOnly{false, true, false};

    // An interstitial that beats the rewarded ad, for the replacement.
    KVAdvertisementManager* StartWithReplacement(double interstitialEcpm, double rewardedEcpm) {
        // Being switched on is not enough for a replacement: the interstitial's eCPM must also
        // beat the rewarded one, so callers choose the pair of values. After the 2.5 seconds both
        // formats have loaded.
        Remote("toolbay_rewarded_replacement_enabled", "true");
        sdk->SetUnit(kInter, Filling(interstitialEcpm));
        sdk->SetUnit(kRewarded, Filling(rewardedEcpm));
        KVAdvertisementManager* m = Start();
        Advance(2.5);
        return m;
    }

    // The source and the item come back later as "shop" in the placement events and
    // "ad_placement_item=car" in the revenue call, which is how the tests recognise this show.
    void Show() { manager->showRewardedVideo(Category::Booster, RwSource::Shop, "car"); }
    // Adds up both kinds of show, because a rewarded request may be served by an interstitial. A
    // count of the rewarded calls alone would miss a replacement.
    std::size_t ShowCalls() {
        return sdk->Log().EntriesOf("ShowRewardedAd").size() + sdk->Log().EntriesOf("ShowInterstitial").size();
    }
};

// How the rewarded units are set up on each of the three unit paths.
struct RewardedPath {
    const char* name;
    const char* settings;
    nlohmann::json adConfig;
    std::vector<std::string> units;
};

// Each entry pairs the unit ids in the settings with the config that switches its path on. The
// plain path needs neither and uses the default unit. All listed units are filled, so a path that
// loads several can run to its end.
std::vector<RewardedPath> Paths() {
    const auto slot = [](int order) {
        return nlohmann::json{{"enabled", true}, {"multiplier", 1.0}, {"max_retry", 1}, {"order", order}};
    };
    return {
        {"plain", "{}", nlohmann::json::object(), {kRewarded}},
        {"bid floor",
         R"({"RewardedHighAdUnitAndroid": "rh", "RewardedMidAdUnitAndroid": "rm", "RewardedNormalAdUnitAndroid": "rn"})",
         {{"bidfloor_enabled", true}, {"bidfloor_rw_enabled", true}},
         {"rh", "rm", "rn"}},
        {"post-bid", R"({"PostbidRewardedAndroidAdunitA": "ra", "PostbidRewardedAndroidAdunitB": "rb"})",
         {{"postbid_rewarded", {{"enabled", true}, {"adunit_a", slot(0)}, {"adunit_b", slot(1)}}}},
         {"ra", "rb"}},
    };
}

}  // namespace

TEST(RewardedPathsTest, ASkipAfterAWatchedAdReportsSkippedOnEveryPath) {
    // A failed ASSERT leaves the whole test, so the paths after it are not run. The trace names
    // the path that was being checked.
    for (const RewardedPath& path : Paths()) {
        SCOPED_TRACE(path.name);
        cycletest::CycleFixture f;
        QuorvaneSettings::LoadFromText(path.settings);
        for (const std::string& unit : path.units) f.sdk->SetUnit(unit, cycletest::CycleFixture::Filling(10));
        KVAdvertisementManager* manager = f.Start(path.adConfig, RewardedTest::kRewardedOnly);
        f.Advance(2.5);
        ASSERT_TRUE(manager->isRewardedVideoAvailable());
        manager->showRewardedVideo(Category::Other, RwSource::Other, "");
        // The full view comes first on purpose: a reward remembered from this show would turn the
        // skip that follows into a second Finished.
        f.Advance(5.1);  // the countdown ends: the reward
        ASSERT_TRUE(f.sdk->CloseAd());
        // Time for the refill. The next show needs a freshly loaded ad, which the check below
        // confirms.
        f.Advance(1);
        ASSERT_TRUE(manager->isRewardedVideoAvailable());
        manager->showRewardedVideo(Category::Other, RwSource::Other, "");
        f.Advance(1);
        ASSERT_TRUE(f.sdk->CloseAd());  // skipped before the reward
        f.Advance(0.1);
        EXPECT_EQ(f.results, (std::vector<Result>{Result::Finished, Result::Skipped}));
        // The closed event comes last, after whatever reported the result, so a listener to it can
        // count on the outcome being known.
        EXPECT_EQ(f.Types().back(), "AdEvent_OnRewardedVideoClosedEvent");
        const std::vector<nlohmann::json> closed = f.AdEvents("OnRewardedVideoClosedEvent");
        ASSERT_EQ(closed.size(), 2u);
        // The second show was up for 1 second. If the display time still ran from the first show,
        // the value would be over 7000 ms.
        EXPECT_NEAR(closed[1]["displayDurationMs"].get<double>(), 1000, 50);
        // The field is left out altogether when nothing was granted on closing. It is not sent as
        // false.
        EXPECT_FALSE(closed[1].contains("grantedOnDismiss"));
    }
}

TEST_F(RewardedTest, GrantOnDismissRewardsAnEarlyCloseAndSaysSoInTheClosedEvent) {
    Remote("toolbay_rewarded_grant_on_dismiss_enabled", "true");
    sdk->SetUnit(kRewarded, Filling(10));
    Start({}, kRewardedOnly);
    Advance(2.5);
    std::vector<std::string> happened;
    cycletest::Subscription reward(KVAdvertisementManager::OnKelvurAdsRewardedVideoReceivedRewardEvent,
                                   [&](const std::string& network) { happened.push_back("reward " + network); });
    // Takes the place of the fixture's own callback, so results stays empty here. The three kinds
    // of notice go into one list, which makes their order testable: reward first, then the result,
    // then the closed event.
    manager->rewardedAdResultCallback = [&](Result r) { happened.push_back(r == Result::Finished ? "finished" : "other"); };
    cycletest::Subscription closedEvent(KVAdvertisementManager::OnKelvurAdsRewardedVideoClosedEvent,
                                        [&] { happened.push_back("closed"); });
    Show();
    // One second is well short of the 5-second countdown, so the SDK gives no reward and the
    // Finished result comes from the grant-on-dismiss setting alone.
    Advance(1);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.1);
    EXPECT_EQ(happened, (std::vector<std::string>{"reward Vellumark", "finished", "closed"}));
    EXPECT_TRUE(Logged("Granting reward on dismiss"));
    EXPECT_EQ(AdEvents("OnRewardedVideoClosedEvent").back()["grantedOnDismiss"], true);
    EXPECT_TRUE(AdEvents("OnRewardedVideoReceivedRewardEvent").empty());  // the SDK granted nothing
}

TEST_F(RewardedTest, ClosingEventsAndLateRevenueBelongToTheShowNotToTheRefill) {
    auto adjust = std::make_shared<platform::AdjustStandIn>();
    scopedCore.core().AdjustQuorvaneAdapter = adjust;
    platform::AdUnitScript rewarded = Filling(10);
    // Revenue that arrives after the ad is hidden meets a manager that may already have requested
    // the next ad. Taking the id from the current record at that point would credit the wrong
    // placement.
    rewarded.defaultImpression.revenueTiming = platform::AdRevenueTiming::AfterHidden;
    sdk->SetUnit(kRewarded, rewarded);
    platform::AdUnitScript inter = Filling(10);
    inter.defaultImpression.revenueTiming = platform::AdRevenueTiming::AfterHidden;
    sdk->SetUnit(kInter, inter);
    Start();
    Advance(2.5);

    const std::size_t before = EventCount();
    Show();
    // Read between the show and the close, the time when the current record is still that of the
    // show.
    const std::string rewardedUuid = manager->_kelvurRewardedAd->adUuid;
    Advance(1);
    ASSERT_TRUE(sdk->CloseAd());
    // Leaves room for both the refill and the late revenue before the interstitial starts, so the
    // rewarded revenue is the first of the two calls.
    Advance(0.2);
    manager->showInterstitial(KelvurInterstitialAd::InterstitialAdSource::InMeta);
    const std::string interUuid = manager->_kelvurInterstitialAd->adUuid;
    Advance(3.1);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.2);
    // Both refills started new records; what the shows sent still names the shows.
    EXPECT_NE(manager->_kelvurRewardedAd->adUuid, rewardedUuid);
    EXPECT_NE(manager->_kelvurInterstitialAd->adUuid, interUuid);
    using P = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(Placements("rewarded", before),
              (std::vector<P>{{"ad_placement_rewarded_ad_tapped", rewardedUuid, "shop"},
                              {"ad_placement_rewarded_ad_skipped", rewardedUuid, "shop"}}));
    EXPECT_EQ(Placements("interstitial", before),
              (std::vector<P>{{"ad_placement_interstitial_ad_show_called", interUuid, "in_meta"},
                              {"ad_placement_interstitial_ad_closed", interUuid, "in_meta"}}));
    const std::vector<RecordedCall> revenue = adjust->CallsOf("TrackAdRevenue");
    ASSERT_EQ(revenue.size(), 2u);
    // The arguments are flat "key=value" texts. Searching for the whole text keeps the test
    // independent of their positions.
    const auto has = [](const RecordedCall& call, const std::string& arg) {
        return std::find(call.args.begin(), call.args.end(), arg) != call.args.end();
    };
    EXPECT_TRUE(has(revenue[0], "ad_uuid=" + rewardedUuid));
    EXPECT_TRUE(has(revenue[0], "ad_placement_item=car"));
    EXPECT_TRUE(has(revenue[1], "ad_uuid=" + interUuid));
    EXPECT_TRUE(has(revenue[1], "ad_placement_source=in_meta"));
}

TEST_F(RewardedTest, NoRewardedAdReadyShowsNothingAndReportsNothing) {
    Remote("toolbay_rewarded_replacement_enabled", "true");
    // The interstitial is filled and the replacement switch is on, so the missing rewarded ad is
    // what keeps the show from happening. A replacement is measured against a loaded rewarded ad
    // and does not fill in for an absent one.
    sdk->SetUnit(kInter, Filling(50));
    Start();
    Advance(2.5);
    ASSERT_TRUE(sdk->IsInterstitialReady(kInter));
    EXPECT_EQ(manager->GetRewardedReplacementInterstitialUnit(), "");
    Show();
    Advance(1);
    EXPECT_EQ(ShowCalls(), 0u);
    // No result is sent at all, not even Failed. The game has to ask for availability before it
    // waits for the callback.
    EXPECT_TRUE(results.empty());
}

TEST(RewardedCasesTest, AReplacementMustBeatTheRewardedEcpmStrictly) {
    struct Case {
        double interstitial, multiplier;
        bool eligible;
    };
    // The interstitial must be above the rewarded eCPM of 10 times the multiplier. With 1.0 the
    // limit is 10, so 10 fails and 10.01 passes; with 1.5 it is 15, so 15 fails and 15.5 passes.
    // Both limits are exact in floating point, so the ties are real ties.
    for (const Case& c : {Case{10, 1.0, false}, Case{10.01, 1.0, true}, Case{15, 1.5, false}, Case{15.5, 1.5, true}}) {
        SCOPED_TRACE(c.interstitial);
        cycletest::CycleFixture f;
        f.Remote("toolbay_rewarded_replacement_ecpm_multiplier", std::to_string(c.multiplier));
        f.sdk->SetUnit(kInter, cycletest::CycleFixture::Filling(c.interstitial));
        f.sdk->SetUnit(kRewarded, cycletest::CycleFixture::Filling(10));
        KVAdvertisementManager* manager = f.Start();
        f.Advance(2.5);
        EXPECT_EQ(manager->IsInterstitialUnitEligibleForReplacement(kInter), c.eligible);
    }
}

TEST_F(RewardedTest, AReplacementShowsTheInterstitialIgnoresASecondShowAndAlwaysFinishes) {
    auto adjust = std::make_shared<platform::AdjustStandIn>();
    scopedCore.core().AdjustQuorvaneAdapter = adjust;
    StartWithReplacement(20, 10);
    // Changed after loading but before the show. Late revenue and a click after 1 second let the
    // test see which placement each is credited to.
    sdk->Script(kInter)->defaultImpression.revenueTiming = platform::AdRevenueTiming::AfterHidden;
    sdk->Script(kInter)->defaultImpression.clickAfterSeconds = 1.0;
    cycletest::Counter rewardedShown(KVAdvertisementManager::OnKelvurAdsRewardedVideoShownEvent);
    cycletest::Counter interShown(KVAdvertisementManager::OnKelvurAdsInterstitialShownEvent);
    cycletest::Counter rewardedClicked(KVAdvertisementManager::OnKelvurAdsRewardedVideoClickedEvent);
    cycletest::Counter rewards(KVAdvertisementManager::OnKelvurAdsRewardedVideoReceivedRewardEvent);
    cycletest::Counter closed(KVAdvertisementManager::OnKelvurAdsRewardedVideoClosedEvent);
    // Taken from the rewarded record, before the show, because a replacement runs under the
    // rewarded placement's id even though an interstitial is on screen.
    const std::string uuid = manager->_kelvurRewardedAd->adUuid;
    Show();
    Advance(0.5);
    ASSERT_TRUE(sdk->Showing().has_value());
    EXPECT_EQ(sdk->Showing()->adUnitId, kInter);
    // Listeners see a rewarded show: the shown, clicked, reward and closed notices come from the
    // rewarded events, and the interstitial shown event stays silent.
    EXPECT_EQ(rewardedShown.count, 1);
    EXPECT_EQ(interShown.count, 0);
    EXPECT_EQ(manager->_lastTimeAdDisplayed, 0.0f);  // the interstitial rules are not touched
    // A second request while the replacement is up must not reach the SDK. The call count stays at
    // 1, and the single result at the end shows that the ignored request reported nothing either.
    Show();
    EXPECT_TRUE(Logged("showRewardedVideo ignored, replacement already in progress"));
    EXPECT_EQ(ShowCalls(), 1u);
    Advance(3);
    EXPECT_EQ(rewardedClicked.count, 1);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.2);
    // An interstitial has no reward of its own, so the manager grants it on closing: one Finished,
    // one reward event and one closed event. The flag is cleared as well, since leaving it set
    // would make later requests be ignored.
    EXPECT_EQ(results, std::vector<Result>{Result::Finished});
    EXPECT_EQ(rewards.count, 1);
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(manager->_isRewardedReplacementInFlight);
    const nlohmann::json dismissed = AdEvents("OnInterstitialDismissedEvent").back();
    EXPECT_EQ(dismissed["isRewardedReplacement"], true);
    // The ad was up for 0.5 + 3 seconds, which gives 3500 ms. The ignored second request in
    // between does not restart the measurement.
    EXPECT_NEAR(dismissed["displayDurationMs"].get<double>(), 3500, 60);
    EXPECT_EQ(AdEvents("OnInterstitialShownEvent").back()["isRewardedReplacement"], true);
    EXPECT_GT(manager->_lastTimeRewardedDisplayed, 0.0f);
    // Revenue after the close is the rewarded placement's.
    const std::vector<RecordedCall> revenue = adjust->CallsOf("TrackAdRevenue");
    ASSERT_EQ(revenue.size(), 1u);
    EXPECT_NE(std::find(revenue[0].args.begin(), revenue[0].args.end(), "is_rewarded_replacement=true"),
              revenue[0].args.end());
    EXPECT_NE(std::find(revenue[0].args.begin(), revenue[0].args.end(), "ad_uuid=" + uuid), revenue[0].args.end());
}

TEST_F(RewardedTest, AReplacementThatFailsToShowFallsBackToTheRewardedAdOnce) {
    StartWithReplacement(20, 10);
    platform::AdImpressionScript broken;
    broken.displays = false;
    // Just one failed display is queued, and for the interstitial, so the rewarded ad behind it
    // can still be shown.
    sdk->Script(kInter)->impressions.push_back(broken);
    cycletest::Counter failedToPlay(KVAdvertisementManager::OnKelvurAdsRewardedVideoFailedToPlayEvent);
    Show();
    Advance(0.5);
    EXPECT_TRUE(Logged("Replacement show failed. Falling back to rewarded, unit: " + std::string(kRewarded)));
    ASSERT_TRUE(sdk->Showing().has_value());
    EXPECT_EQ(sdk->Showing()->adUnitId, kRewarded);
    EXPECT_EQ(AdEvents("OnInterstitialFailedToShowEvent").back()["isRewardedReplacement"], true);
    // Past the 5-second countdown, so the Finished result is earned by the rewarded ad itself and
    // not granted for the replacement.
    Advance(5.1);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.2);
    EXPECT_EQ(results, std::vector<Result>{Result::Finished});
    // The failed replacement stays hidden from the game, because the same request went on to show
    // an ad.
    EXPECT_EQ(failedToPlay.count, 0);
}

TEST(RewardedCasesTest, AFailedReplacementWithNothingToFallBackToReportsFailedOnceEvenWithoutACallback) {
    for (const bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback);
        cycletest::CycleFixture f;
        // Only the interstitial gets a script. With no rewarded ad loaded, the fallback has
        // nothing to turn to.
        f.sdk->SetUnit(kInter, cycletest::CycleFixture::Filling(20));
        KVAdvertisementManager* m = f.Start();
        f.Advance(2.5);
        // Cleared after Start, as the fixture's results are collected through this callback. The
        // events must go out with or without it.
        if (!withCallback) m->rewardedAdResultCallback = nullptr;
        cycletest::Counter failedToPlay(KVAdvertisementManager::OnKelvurAdsRewardedVideoFailedToPlayEvent);
        // The rewarded ad the replacement was chosen against is gone by the time the
        // interstitial fails.
        m->_isRewardedReplacementInFlight = true;
        m->_replacementRequestedUnitId = kInter;
        platform::MediationErrorInfo error;
        error.code = platform::MediationErrorCode::AdDisplayFailed;
        m->OnInterstitialFailedToShowEvent(kInter, error, {});
        // The same failure is delivered twice. The first call ends the replacement, so the second
        // must add neither a result nor another failed-to-play event.
        m->OnInterstitialFailedToShowEvent(kInter, error, {});
        EXPECT_TRUE(f.Logged("Replacement show failed. No rewarded ad to fall back to"));
        EXPECT_EQ(f.results, withCallback ? std::vector<Result>{Result::Failed} : std::vector<Result>{});
        EXPECT_EQ(failedToPlay.count, 1);
        EXPECT_EQ(std::get<0>(f.Placements("rewarded").back()), "ad_placement_rewarded_ad_show_failed");
    }
}

TEST(RewardedCasesTest, ADisplayFailureReportsFailedAndAsksAgainWithOrWithoutACallback) {
    for (const bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback);
        cycletest::CycleFixture f;
        f.sdk->SetUnit(kRewarded, cycletest::CycleFixture::Filling(10));
        platform::AdImpressionScript broken;
        broken.displays = false;
        f.sdk->Script(kRewarded)->impressions.push_back(broken);
        KVAdvertisementManager* m = f.Start({}, RewardedTest::kRewardedOnly);
        f.Advance(2.5);
        if (!withCallback) m->rewardedAdResultCallback = nullptr;
        // Counted before the show, so that the one extra load after it can be tied to the failure.
        const std::size_t loads = f.sdk->Log().EntriesOf("LoadRewardedAd").size();
        m->showRewardedVideo(Category::Other, RwSource::Other, "");
        f.Advance(0.5);
        EXPECT_EQ(f.results, withCallback ? std::vector<Result>{Result::Failed} : std::vector<Result>{});
        // The new load does not depend on the callback. If it did, a game without one would be
        // left with no rewarded ad after a single failed display.
        EXPECT_EQ(f.sdk->Log().EntriesOf("LoadRewardedAd").size(), loads + 1);
        EXPECT_EQ(f.AdEvents("OnRewardedVideoFailedToPlayEvent").size(), 1u);
        EXPECT_TRUE(m->isRewardedVideoAvailable());
    }
}

// Whatever the network does (fills or not, displays or not, shows twice, is closed
// early or late, replaced or not) and whenever the game asks, a show reports at most one
// result: between two results there is always a show that put an ad up.
TEST(RewardedInvariantTest, OneShowReportsAtMostOneResult) {
    std::size_t allResults = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // One generator drives a whole run, so a failing seed can be replayed. An added or removed
        // draw changes all that follow in the run, and since the standard does not fix how
        // distributions compute their values, another library may give different runs.
        std::mt19937 rng(seed);
        const auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
        cycletest::CycleFixture f;
        f.Remote("toolbay_rewarded_replacement_enabled", chance(0.5) ? "true" : "false");
        f.Remote("toolbay_rewarded_grant_on_dismiss_enabled", chance(0.5) ? "true" : "false");
        for (const char* unit : {kInter, kRewarded}) {
            platform::AdUnitScript script;
            script.randomDefault = platform::AdRandomFill{0.7, 0.1, 1.5, 2, 20};
            for (int i = 0; i < 8; ++i) {
                platform::AdImpressionScript impression;
                impression.displays = chance(0.8);
                impression.duplicateDisplayed = chance(0.3);
                impression.grantsReward = chance(0.8);
                // Closing times from 0.5 to 8 seconds fall on both sides of the 5-second
                // countdown, giving skips as well as full views. The other half of the ads get no
                // closing time from here and can be closed by action 2.
                if (chance(0.5)) impression.closeAfterSeconds = std::uniform_real_distribution<double>(0.5, 8)(rng);
                script.impressions.push_back(impression);
            }
            f.sdk->SetUnit(unit, script);
        }
        KVAdvertisementManager* m = f.Start();
        std::vector<char> story;  // 's' a show put an ad up, 'r' a result
        // Writes results into the same list as the shows, replacing the fixture's callback,
        // because the rule is about their order and not their number.
        m->rewardedAdResultCallback = [&story](Result) { story.push_back('r'); };
        for (int step = 0; step < 120; ++step) {
            // Actions 0 to 3 do something; 4 and 5 just let time pass, so that loads, rewards and
            // closings also happen undisturbed.
            const int action = std::uniform_int_distribution<int>(0, 5)(rng);
            const std::size_t shows = f.sdk->Log().EntriesOf("ShowRewardedAd").size() +
                                      f.sdk->Log().EntriesOf("ShowInterstitial").size();
            if (action == 0) m->showRewardedVideo(Category::Other, RwSource::Other, "");
            if (action == 1) m->showInterstitial(KelvurInterstitialAd::InterstitialAdSource::Other);
            if (action == 2) f.sdk->CloseAd();
            if (action == 3) {
                // A displayed callback that comes late, for whatever was last shown.
                platform::MediationAdInfo info;
                if (chance(0.5)) {
                    m->OnInterstitialShownEvent(kInter, info);
                } else {
                    m->OnRewardedVideoShownEvent(kRewarded, info);
                }
            }
            // An 's' is added only if the rewarded request made the SDK show something, whether a
            // rewarded ad or a replacement. Ignored requests and plain interstitials from action 1
            // leave no mark, so a result they caused would stand out as a second 'r'.
            if (action == 0 && f.sdk->Log().EntriesOf("ShowRewardedAd").size() +
                                       f.sdk->Log().EntriesOf("ShowInterstitial").size() >
                                   shows) {
                story.push_back('s');
            }
            f.Advance(std::uniform_real_distribution<double>(0.05, 2.5)(rng));
        }
        // Summed over all seeds, because a single run may yield few results. Without this total
        // the test would also pass if nothing were ever reported.
        allResults += static_cast<std::size_t>(std::count(story.begin(), story.end(), 'r'));
        // Starting from 's' lets the first result through. After that, "s r s r" passes and so
        // does "s s r", where a show had no result, while "s r r" fails.
        char last = 's';
        for (const char c : story) {
            EXPECT_FALSE(c == 'r' && last == 'r') << "two results for one show";
            last = c;
        }
    }
    EXPECT_GT(allResults, 100u);  // the runs did show and close ads
}
