/*
 * Runs the interstitial half of KVAdvertisementManager against a scripted ad SDK whose loads and
 * displays are decided beforehand. A test first loads the settings and unit scripts, then calls
 * Start, moves time on with Advance, and compares the SDK's call log, the recorded ad events and
 * the manager's own fields. Three ways of choosing a unit are covered: a single plain unit, the
 * post-bid chain built by StartChain, and the bid-floor waterfall. The order of these steps
 * matters, because Start sets off the loading and the later time steps are counted from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CycleTestSupport.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/Time.h"

using cycletest::kInter;
using Source = KelvurInterstitialAd::InterstitialAdSource;

namespace {

// Joins the gtest fixture with CycleFixture, which supplies the SDK, the event log and the clock
// helpers. kInterstitialOnly turns the other formats off, so that the counted loads and shows
// belong to interstitials alone.
struct InterstitialTest : ::testing::Test, cycletest::CycleFixture {
    static constexpr AdInitConfig kInterstitialOnly{true, false, false};

    // Three units pa, pb, pc; pb is dynamic in [1, 2] from 1.5, pc has a fixed 1.2.
    KVAdvertisementManager* StartChain() {
        // The unit ids and their scripts go in before Start, since the chain begins loading from
        // there. The rising fills of 10, 20 and 30 let each unit clear the floor derived from the
        // one before it.
        QuorvaneSettings::LoadFromText(R"({"PostbidInterstitialAndroidAdunitA": "pa",
                                           "PostbidInterstitialAndroidAdunitB": "pb",
                                           "PostbidInterstitialAndroidAdunitC": "pc"})");
        sdk->SetUnit("pa", Filling(10));
        sdk->SetUnit("pb", Filling(20));
        sdk->SetUnit("pc", Filling(30));
        // The order value fixes the place in the chain, which the log messages print as unit[0] to
        // unit[2]. With max_retry at 1, a unit that fails to load gets one more attempt before it
        // counts as exhausted.
        const auto slot = [](double multiplier, int order) {
            return nlohmann::json{{"enabled", true}, {"multiplier", multiplier}, {"max_retry", 1}, {"order", order}};
        };
        nlohmann::json b = slot(1.5, 1);
        // The merge adds the bounds and steps to the shared slot fields and makes this the one
        // dynamic unit. After a fill its multiplier goes up by 0.25, from 1.5 to 1.75, still below
        // the maximum of 2.
        b.update({{"min_multiplier", 1}, {"max_multiplier", 2}, {"step_up", 0.25}, {"step_down", 0.25}});
        return Start({{"postbid_interstitial",
                       {{"enabled", true}, {"adunit_a", slot(1, 0)}, {"adunit_b", b}, {"adunit_c", slot(1.2, 2)}}}},
                     kInterstitialOnly);
    }

};

}  // namespace

TEST_F(InterstitialTest, PlainUnitRetriesOnTheWaitListShowsClosesAndRefillsWithoutMovingTheCycle) {
    platform::AdUnitScript script;
    // Five failures come first and the sixth load fills. The default stays at no fill, so the
    // refill after the show fails too and its waiting time can be measured.
    for (int i = 0; i < 5; ++i) script.loads.push_back(platform::AdLoadOutcome::NoFill());
    script.loads.push_back(platform::AdLoadOutcome::Fill(10, "Orrin Media", 0.1));
    script.defaultLoad = platform::AdLoadOutcome::NoFill();
    sdk->SetUnit(kInter, script);
    std::vector<std::string> networks;
    cycletest::Subscription loadedToken(KVAdvertisementManager::OnKelvurAdsInterstitialLoadedEvent,
                                        [&](const std::string& network) { networks.push_back(network); });
    cycletest::Counter shown(KVAdvertisementManager::OnKelvurAdsInterstitialShownEvent);
    cycletest::Counter dismissed(KVAdvertisementManager::OnKelvurAdsInterstitialDismissedEvent);
    cycletest::Counter failed(KVAdvertisementManager::OnKelvurAdsInterstitialFailedEvent);
    KVAdvertisementManager* manager = Start({}, kInterstitialOnly);
    // Nothing has loaded yet. This call also matters for the events: asking for readiness is what
    // records OnInterstitialUserShowCall, as no show has been requested when that event is read
    // below.
    EXPECT_FALSE(manager->isInterstitialReady());
    // The sum follows the retries: about a second for the start, then waits of 2, 4, 8, 16 and
    // again 2 seconds lead to the sixth load, and the last half second lets it finish.
    Advance(1 + 2 + 4 + 8 + 16 + 2 + 0.5);
    ASSERT_TRUE(manager->isInterstitialReady());
    EXPECT_EQ(failed.count, 5);
    EXPECT_EQ(networks, std::vector<std::string>{"Orrin Media"});
    // A fill puts the wait index back to the start, so the next failure waits 2 seconds and does
    // not carry on from where the earlier failures stopped.
    EXPECT_EQ(manager->interstitialRequestTimerIndex, 0);
    const nlohmann::json call = AdEvents("OnInterstitialUserShowCall").back();
    EXPECT_EQ(call["adUnitId"], kInter);
    EXPECT_EQ(call["isReadyToShow"], true);
    EXPECT_EQ(AdEvents("OnInterstitialLoadedEvent").back()["eCPM"], 10.0);

    // Taken after the readiness checks, so that the events compared from here on are those of the
    // show and what follows it.
    const std::size_t before = EventCount();
    manager->showInterstitial(Source::LevelComplete);
    // The id has to be read while the show's record is still current, because the refill after
    // closing replaces it with a new one.
    const std::string showUuid = manager->_kelvurInterstitialAd->adUuid;
    Advance(3.5);
    EXPECT_EQ(shown.count, 1);
    EXPECT_GT(manager->_lastTimeAdDisplayed, 0.0f);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.1);
    EXPECT_EQ(dismissed.count, 1);
    EXPECT_FALSE(manager->isInterstitialReady());
    // The refill request starts the next placement; the closed event is still the show's.
    EXPECT_NE(manager->_kelvurInterstitialAd->adUuid, showUuid);
    using P = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(Placements("interstitial", before),
              (std::vector<P>{{"ad_placement_interstitial_ad_show_called", showUuid, "level_complete"},
                              {"ad_placement_interstitial_ad_closed", showUuid, "level_complete"}}));
    const nlohmann::json closed = AdEvents("OnInterstitialDismissedEvent", before).at(0);
    EXPECT_NEAR(closed["displayDurationMs"].get<double>(), 3500, 50);
    EXPECT_TRUE(closed["eCPM"].is_null());
    // Three seconds are enough for the first retry of the failed refill, due after 2, but not for
    // the one after it, due 4 seconds later. That keeps the total at eight loads: six up to the
    // fill, the refill and one retry.
    Advance(3);

    // Waits between loads: 2, 4, 8, 16, back to 2 after the last; after the load that
    // filled, the next failure waits 2 again.
    const std::vector<double> loads = Times("LoadInterstitial");
    ASSERT_EQ(loads.size(), 8u);
    const std::vector<double> expected{2, 4, 8, 16, 2};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(loads[i + 1] - loads[i], expected[i], 0.05) << i;
    EXPECT_NEAR(loads[7] - loads[6], 2, 0.05);
    // With a single plain unit there is no chain to complete, so the cycle id stays at 0 through
    // failures, fill, show and refill.
    EXPECT_EQ(manager->interstitialCycleId, 0);
    for (const nlohmann::json& record : AdEvents("OnInterstitialRequested")) EXPECT_EQ(record["cycleId"], 0);
}

TEST_F(InterstitialTest, AChainLoadsUpwardWithFloorsAndIsReadyAtItsEnd) {
    KVAdvertisementManager* manager = StartChain();
    while (sdk->Log().EntriesOf("LoadInterstitial").empty() && engine::Time::unscaledTime() < 5) Advance(0.02);
    Advance(0.15);  // unit 0 loaded
    // Unit 0 loaded: unit 1 is asked for at once, with its floor, before unit 0's loaded event.
    const std::vector<std::string> types = Types();
    const std::vector<nlohmann::json> requests = AdEvents("OnInterstitialRequested");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1]["adUnitId"], "pb");
    EXPECT_EQ(requests[1]["adUnitName"], "postbid_interstitial_adunit_b");
    // Looks for the positions of the second request and the first loaded event in the one list of
    // event types, since their relative order is what is being tested. If no loaded event were
    // found, firstLoaded would stay 0 and the comparison below would fail.
    std::size_t secondRequest = 0, firstLoaded = 0, seen = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == "AdEvent_OnInterstitialRequested" && ++seen == 2) secondRequest = i;
        if (types[i] == "AdEvent_OnInterstitialLoadedEvent" && firstLoaded == 0) firstLoaded = i;
    }
    EXPECT_LT(secondRequest, firstLoaded);
    // The floor is the previous unit's eCPM times this unit's multiplier, sent as text with two
    // decimals: 10 * 1.5 gives "15.00".
    EXPECT_EQ(sdk->UnitExtraParameters("pb").at("jC7Fp"), "15.00");
    // One loaded unit does not make the chain ready. The flag is set when the last unit has
    // answered.
    EXPECT_FALSE(manager->_isInterstitialReady);

    Advance(0.3);
    const std::vector<nlohmann::json> loadedEvents = AdEvents("OnInterstitialLoadedEvent");
    ASSERT_EQ(loadedEvents.size(), 3u);
    // The dynamic unit reports the multiplier its load asked with, then steps up.
    EXPECT_EQ(loadedEvents[1]["adUnitId"], "pb");
    EXPECT_EQ(loadedEvents[1]["floorMultiplier"], 1.5);
    EXPECT_EQ(loadedEvents[1]["previousECPM"], 10.0);
    EXPECT_EQ(loadedEvents[1]["floorECPM"], 15.0);
    EXPECT_EQ(manager->_interstitialPostBidManager->GetUnit("pb")->FloorMultiplier, 1.75);
    // The floor builds on what pb actually earned and not on its own floor: 20 * 1.2 gives
    // "24.00".
    EXPECT_EQ(sdk->UnitExtraParameters("pc").at("jC7Fp"), "24.00");
    EXPECT_TRUE(manager->_isInterstitialReady);
    EXPECT_TRUE(Logged("Cycle reset. Start index = 0"));
    // The end of the chain closes the cycle: the start index returns to 0 and the id goes up by
    // one. The load count below shows that this does not start another round while the loaded ads
    // wait to be shown.
    EXPECT_EQ(manager->interstitialCycleId, 1);
    EXPECT_EQ(manager->_loadedEcpmByAdUnit.at("pc"), 30.0);
    EXPECT_EQ(sdk->Log().EntriesOf("LoadInterstitial").size(), 3u);
}

TEST_F(InterstitialTest, AShowFailureOfTheLastUnitFallsBackToAReadyEarlierUnitSilently) {
    KVAdvertisementManager* manager = StartChain();
    platform::AdImpressionScript broken;
    broken.displays = false;
    // The failed display is queued for pc because the chain shows its last loaded unit first.
    sdk->Script("pc")->impressions.push_back(broken);
    Advance(1.5);
    ASSERT_TRUE(manager->isInterstitialReady());
    cycletest::Counter showFailed(KVAdvertisementManager::OnKelvurAdsInterstitialAdShowFailedEvent);
    manager->showInterstitial(Source::InLevel);
    Advance(0.1);
    // Neither the listeners nor the event log hear of the failure, since the fallback still puts
    // an ad up. The game sees one successful show, although the SDK was asked twice, for pc and
    // then for pb.
    EXPECT_EQ(showFailed.count, 0);
    EXPECT_TRUE(AdEvents("OnInterstitialFailedToShowEvent").empty());
    EXPECT_TRUE(Logged("Interstitial show fail for unit[2]. Fallback to unit[1]"));
    const auto shows = sdk->Log().EntriesOf("ShowInterstitial");
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[1].call.args[0], "pb");
    ASSERT_TRUE(sdk->Showing().has_value());
    EXPECT_EQ(sdk->Showing()->adUnitId, "pb");
    EXPECT_EQ(AdEvents("OnInterstitialShownEvent").back()["adUnitId"], "pb");
}

TEST_F(InterstitialTest, AnExhaustedUnitWithAShowPendingShowsTheReadyUnitBeforeIt) {
    KVAdvertisementManager* manager = StartChain();
    Advance(1.5);
    // Unit 2 is shown and closed; its refill fails, and a show waits for it meanwhile.
    sdk->Script("pc")->defaultLoad = platform::AdLoadOutcome::NoFill();
    manager->showInterstitial(Source::InLevel);
    Advance(3.1);
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.1);
    ASSERT_EQ(sdk->Log().EntriesOf("LoadInterstitial").back().call.args[0], "pc");
    // The waiting show is set directly in the fields and not through showInterstitial, so the test
    // decides exactly when it becomes pending: after the refill was asked for and before its
    // retry.
    manager->_pendingInterstitialShowAfterFail = true;
    manager->_pendingShowInterstitialAdUnitId = "pc";
    Advance(2.1);  // retried after 2 s, fails again
    EXPECT_FALSE(sdk->Showing().has_value());
    // The second wait is 4 seconds, following the same doubling as for a plain unit. When it ends,
    // the single allowed retry is spent and the pending show moves to pb, which has been loaded
    // since the first round.
    Advance(4.1);  // retries used up: the ready unit 1 is shown
    EXPECT_TRUE(Logged("Retrying unit [2] pc (retry=1)"));
    EXPECT_TRUE(Logged("Retry failed for unit[2]. Previous unit[1] ready. Showing now."));
    EXPECT_FALSE(manager->_pendingInterstitialShowAfterFail);
    ASSERT_TRUE(sdk->Showing().has_value());
    EXPECT_EQ(sdk->Showing()->adUnitId, "pb");
    EXPECT_EQ(manager->_interstitialAdUnitIdStatus.at("pc"), false);
}

TEST_F(InterstitialTest, RetriesBeforeInitialisationEndWithAnError) {
    sdk->SetUnit(kInter, Filling(10));
    // The component is created without Start, so it never gets initialised. The error is expected
    // straight after StartCoroutine, with no time passing, which means the check runs before the
    // coroutine's first wait.
    KVAdvertisementManager* manager =
        engine::SceneManager::Instance().CreateObject("Ads")->AddComponent<KVAdvertisementManager>();
    manager->StartCoroutine(manager->RequestInterstitialAgain(""));
    EXPECT_TRUE(console.Count(engine::LogType::Error, "KVAdvertisementManager has not been initialized!") > 0);
}

TEST_F(InterstitialTest, OnlyTheFirstRequestOfEachFormatAsksHeaderBiddingAndHandsItsAnswerToTheLoad) {
    QuorvaneSettings::LoadFromText(R"({"HeaderBiddingAppIdAndroid": "hb-app",
                                       "HeaderBiddingInterstitialSlotIdAndroid": "hb-i",
                                       "HeaderBiddingRewardedSlotIdAndroid": "hb-r"})");
    // The rewarded slot is scripted to get no bid while the interstitial slot keeps its default
    // answer, so one test sees both the success and the failure handed over.
    headerBidding->SetSlot("hb-r", {platform::HeaderBiddingOutcome::NoBid("No bid")});
    sdk->SetUnit(kInter, Filling(10));
    sdk->SetUnit(cycletest::kRewarded, Filling(10));
    KVAdvertisementManager* manager = Start();
    Advance(2.5);
    // A second interstitial request, made after the first has filled, to show that the bid is
    // asked for once per format and not once per load.
    manager->RequestInterstitial(kInter);
    Advance(0.5);
    std::vector<platform::RecordedCall> calls;
    for (const platform::RecordedCall& call : sdk->Log().Calls()) {
        // Keeps just the bid requests, the local extras and the loads, so that their order can be
        // checked as one sequence: bid, extra, load for each format. The extra must come before
        // the load it belongs to, or that load would go out without the answer.
        if (call.method.find("HeaderBiddingRequest") == 0 || call.method.find("LocalExtra") != std::string::npos ||
            call.method.find("Load") == 0) {
            calls.push_back(call);
        }
    }
    ASSERT_EQ(calls.size(), 7u);
    // For the interstitial the answer is passed on under the response key, for the rewarded ad
    // under the error key. A missing bid therefore still reaches the load and does not hold it
    // back.
    EXPECT_EQ(calls[0], (platform::RecordedCall{"HeaderBiddingRequestVideo", {"hb-i", "320", "480"}}));
    EXPECT_EQ(calls[1].method, "SetInterstitialLocalExtraParameter");
    EXPECT_EQ(calls[1].args[1], platform::kHeaderBiddingResponseKey);
    EXPECT_EQ(calls[2], (platform::RecordedCall{"LoadInterstitial", {kInter}}));
    EXPECT_EQ(calls[3], (platform::RecordedCall{"HeaderBiddingRequestVideo", {"hb-r", "320", "480"}}));
    EXPECT_EQ(calls[4].method, "SetRewardedAdLocalExtraParameter");
    EXPECT_EQ(calls[4].args[1], platform::kHeaderBiddingErrorKey);
    EXPECT_EQ(calls[5], (platform::RecordedCall{"LoadRewardedAd", {cycletest::kRewarded}}));
    EXPECT_EQ(calls[6], (platform::RecordedCall{"LoadInterstitial", {kInter}}));  // no second bid
    EXPECT_TRUE(Logged("Inter success: "));
    EXPECT_TRUE(Logged("Rewarded failed: No bid"));
}

TEST_F(InterstitialTest, TheBidFloorWaterfallLoadsHighMidNormalShowsTheHighestAndStartsOverFromHigh) {
    QuorvaneSettings::LoadFromText(R"({"InterstitialHighAdUnitAndroid": "ih", "InterstitialMidAdUnitAndroid": "im",
                                       "InterstitialNormalAdUnitAndroid": "in"})");
    sdk->SetUnit("ih", Filling(30));
    sdk->SetUnit("im", Filling(20));
    sdk->SetUnit("in", Filling(10));
    KVAdvertisementManager* manager =
        Start({{"bidfloor_enabled", true}, {"bidfloor_int_enabled", true}}, kInterstitialOnly);
    Advance(1.6);
    // Returns the units loaded from a given position on, so each phase can be checked alone: 0 for
    // the first round of three, 3 for the two loads after the failed show, 5 for the round after
    // closing.
    const auto loadsFrom = [this](std::size_t from) {
        std::vector<std::string> loads;
        const auto entries = sdk->Log().EntriesOf("LoadInterstitial");
        for (std::size_t i = from; i < entries.size(); ++i) loads.push_back(entries[i].call.args[0]);
        return loads;
    };
    EXPECT_EQ(loadsFrom(0), (std::vector<std::string>{"ih", "im", "in"}));
    EXPECT_TRUE(Logged("OnInterstitialLoadedEvent high.. request mid"));
    EXPECT_EQ(manager->interstitialCycleId, 1);
    // The readiness query records the unit that would be shown, which is the high one although the
    // normal one loaded last. This is the reverse of the post-bid chain, where the last unit goes
    // first.
    ASSERT_TRUE(manager->isInterstitialReady());
    EXPECT_EQ(AdEvents("OnInterstitialUserShowCall").back()["adUnitId"], "ih");

    platform::AdImpressionScript broken;
    broken.displays = false;
    sdk->Script("ih")->impressions.push_back(broken);
    manager->showInterstitial(Source::Other);
    Advance(0.5);
    // The high unit failed to show: the mid one is asked for again (ready, it answers
    // at once and the normal one follows), and shown next.
    EXPECT_TRUE(Logged("showInterstitial, high"));
    EXPECT_EQ(loadsFrom(3), (std::vector<std::string>{"im", "in"}));
    // Unlike the post-bid chain, the waterfall reports the failed show and does not try the next
    // unit itself. The mid unit appears only through the second showInterstitial call.
    EXPECT_EQ(AdEvents("OnInterstitialFailedToShowEvent").size(), 1u);
    manager->showInterstitial(Source::Other);
    Advance(3.1);
    EXPECT_TRUE(Logged("showInterstitial, mid"));
    ASSERT_TRUE(sdk->CloseAd());
    Advance(0.5);
    // Closed: the waterfall starts over from the high unit, in a new cycle.
    EXPECT_EQ(loadsFrom(5), (std::vector<std::string>{"ih", "im", "in"}));
    EXPECT_EQ(manager->interstitialCycleId, 2);
}
