#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AdNetworkFixture.h"
#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"

using platform::AdImpressionScript;
using platform::AdLoadOutcome;
using platform::AdLogEntry;
using platform::AdRevenueTiming;
using platform::AdUnitScript;
using platform::MakeCall;
using platform::MediationErrorCode;
using platform::RecordedCall;
using Strings = std::vector<std::string>;

namespace {

struct AdNetworkTest : adtest::AdNetworkFixture {
    // The engine times of the entries of one callback.
    std::vector<double> TimesOf(const std::string& method) {
        std::vector<double> out;
        for (const AdLogEntry& e : sdk->Log().EntriesOf(method)) out.push_back(e.time);
        return out;
    }
};

// Answers come on frame boundaries, so time checks allow a frame or two of slack.
constexpr double kFrame = 1.0 / 60.0;

// One scripted session from a fresh engine: fills, a no fill and an error with their latencies, a unit on the
// game's random default, a show and a close. Returns the whole log.
std::vector<AdLogEntry> ScriptedSession() {
    // Clock, runtime and SDK are all local, so each session starts from time zero with nothing
    // carried over.
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    // The fixed seed makes the random draws of the game default the same in both sessions.
    platform::MediationStandIn sdk(42);
    AdUnitScript script;
    // The outcomes are used up in order, one for each load, and then defaultLoad answers the rest.
    script.loads = {AdLoadOutcome::Fill(12.4, "Orrin Media", 1.0), AdLoadOutcome::NoFill(0.5),
                    AdLoadOutcome::Error(MediationErrorCode::NetworkTimeout, "timed out", 2.0, 7)};
    script.defaultLoad = AdLoadOutcome::Fill(3, "Quillfeather", 0.25);
    script.defaultImpression.closeAfterSeconds = 4;
    sdk.SetUnit("inter", script);
    sdk.UseGameDefault({"game"});
    sdk.InitializeSdk();
    for (int i = 0; i < 5; ++i) {
        sdk.LoadInterstitial("inter");
        sdk.LoadRewardedAd("game");
        // Longer than the slowest answer of either unit, 2 s in the script and 3 s for the game
        // default, so both loads are settled before the shows.
        runtime.app().RunFor(3.5);
        if (i == 0) sdk.ShowInterstitial("inter", "start");
        if (sdk.IsRewardedAdReady("game")) {
            sdk.ShowRewardedAd("game", "");
            runtime.app().RunFor(6);
            sdk.CloseAd();
        }
        runtime.app().RunFor(5);
    }
    return sdk.Log().Entries();
}

}  // namespace

TEST(AdNetworkReplayTest, AScriptedSessionReplaysIdentically) {
    const std::vector<AdLogEntry> first = ScriptedSession();
    const std::vector<AdLogEntry> second = ScriptedSession();
    // Two empty logs would be equal as well, so the session must have produced a fair number of
    // entries first.
    ASSERT_GT(first.size(), 30u);
    EXPECT_EQ(first, second);
}

TEST_F(AdNetworkTest, LoadsFollowTheScriptWithTheirLatenciesThenTheDefault) {
    AdUnitScript script;
    script.loads = {AdLoadOutcome::Fill(12.4, "Orrin Media", 1.0, "cr-7"), AdLoadOutcome::NoFill(0.5),
                    AdLoadOutcome::Error(MediationErrorCode::NetworkTimeout, "timed out", 2.0, 7)};
    script.defaultLoad = AdLoadOutcome::Fill(3, "Quillfeather");
    Unit("u", script);
    std::vector<platform::MediationAdInfo> loaded;
    std::vector<platform::MediationErrorInfo> failed;
    sdk->Rewarded.OnAdLoadedEvent.Add([&](const std::string&, const platform::MediationAdInfo& ad) { loaded.push_back(ad); });
    sdk->Rewarded.OnAdLoadFailedEvent.Add(
        [&](const std::string&, const platform::MediationErrorInfo& error) { failed.push_back(error); });

    // The last step uses the default load. Its latency of 0 still means a later frame, not an
    // answer inside the call.
    const struct {
        double latency;
        const char* heard;
    } steps[] = {{1.0, "rewarded loaded u Orrin Media"},
                 {0.5, "rewarded load failed u NoFill"},
                 {2.0, "rewarded load failed u NetworkTimeout"},
                 {0.0, "rewarded loaded u Quillfeather"}};
    for (const auto& step : steps) {
        const double start = Now();
        const std::size_t before = heard.Count();
        sdk->LoadRewardedAd("u");
        // Stops right at the latency, when the answer must still be outstanding; the two frames
        // below then bring it.
        Run(step.latency);
        EXPECT_EQ(heard.Count(), before) << step.heard << ": too early";
        Frames(2);
        ASSERT_EQ(heard.Count(), before + 1) << step.heard;
        EXPECT_EQ(heard.What().back(), step.heard);
        const double arrived = sdk->Log().Entries().back().time;
        // For a latency of 1.0 s the answer may be logged up to about 1.033 s after the load. The
        // tiny extra term absorbs floating-point error.
        EXPECT_NEAR(arrived - start, step.latency, 2 * kFrame + 1e-9) << step.heard;
        // These are pointers being compared, which works because step refers to an element of
        // steps itself. Only the two fills leave an ad that has to be cleared.
        if (step.heard == steps[0].heard || step.heard == steps[3].heard) {
            sdk->ShowRewardedAd("u", "");  // clears the ready ad so the next load is a new one
            // A rewarded ad may be closed before its countdown ends, so no waiting is needed.
            sdk->CloseAd();
            Frames(2);
        }
    }
    ASSERT_EQ(loaded.size(), 2u);
    const platform::MediationAdInfo& ad = loaded[0];
    EXPECT_EQ(ad.adUnitId, "u");
    EXPECT_EQ(ad.adFormat, "REWARDED");
    EXPECT_EQ(ad.creativeId, "cr-7");
    // Revenue is the eCPM for a single impression: 12.4 / 1000.
    EXPECT_DOUBLE_EQ(ad.revenue, 0.0124);
    // The reported latency is the scripted one, exactly 1000 ms, without the frame of delay seen
    // in the arrival time.
    EXPECT_EQ(ad.latencyMillis, 1000);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].code, MediationErrorCode::NoFill);
    EXPECT_EQ(failed[1].mediatedNetworkErrorCode, 7);
    EXPECT_EQ(failed[1].message, "timed out");
    EXPECT_EQ(failed[1].latencyMillis, 2000);
}

TEST_F(AdNetworkTest, EmptyAndUnknownUnitsFailToLoadAndAShowOfAnUnreadyUnitFailsToDisplay) {
    Unit("known");
    sdk->LoadInterstitial("");
    sdk->LoadInterstitial("nobody");
    // This unit exists but was not loaded, the next one does not exist at all; both get the same
    // display error.
    sdk->ShowInterstitial("known", "");
    sdk->ShowRewardedAd("nobody", "");
    EXPECT_TRUE(heard.What().empty());
    Frames(1);
    // The first text has two spaces because the empty unit id stands between them. The answers
    // keep the order of the calls.
    EXPECT_EQ(heard.What(), (Strings{"interstitial load failed  InvalidAdUnitId",
                                     "interstitial load failed nobody InvalidAdUnitId",
                                     "interstitial display failed known FullscreenAdNotReady",
                                     "rewarded display failed nobody FullscreenAdNotReady"}));
    EXPECT_FALSE(sdk->IsInterstitialReady("nobody"));
}

TEST_F(AdNetworkTest, FloorModeFillsOnlyAtOrAboveTheFloorExtraParameter) {
    // A floor is passed as text and compared with "at least": 4.99 misses 5.00, while 5.0 meets
    // it. Text that is no number counts as no floor, so even an eCPM of 1.0 fills.
    const struct {
        const char* floor;  // nullptr: no floor set
        double ecpm;
        bool fills;
    } cases[] = {{nullptr, 1.0, true}, {"5.00", 4.99, false}, {"5.00", 5.0, true}, {"5.00", 7.5, true},
                 {"not a number", 1.0, true}};
    int i = 0;
    for (const auto& c : cases) {
        // A fresh unit for every case, so that neither a ready ad nor a floor from the case before
        // carries over.
        const std::string unit = "floor" + std::to_string(i++);
        AdUnitScript script;
        script.fillOnlyAtFloor = true;
        script.defaultLoad = AdLoadOutcome::Fill(c.ecpm, "Vellumark");
        Unit(unit, script);
        // The floor is looked up under this key until SetFloorParameterKey names another.
        if (c.floor != nullptr) sdk->SetInterstitialExtraParameter(unit, "jC7Fp", c.floor);
        sdk->LoadInterstitial(unit);
        Frames(1);
        EXPECT_EQ(sdk->IsInterstitialReady(unit), c.fills) << unit;
        EXPECT_EQ(heard.What().back(), c.fills ? "interstitial loaded " + unit + " Vellumark"
                                               : "interstitial load failed " + unit + " NoFill");
    }
    // The manager may name the key itself.
    sdk->SetFloorParameterKey("floor_key");
    AdUnitScript script;
    script.fillOnlyAtFloor = true;
    Unit("keyed", script);
    // The default script offers an eCPM of 10, so a floor of 11 turns it down. An ignored key
    // would have let it fill.
    sdk->SetInterstitialExtraParameter("keyed", "floor_key", "11");
    sdk->LoadInterstitial("keyed");
    Frames(1);
    EXPECT_FALSE(sdk->IsInterstitialReady("keyed"));
}

TEST_F(AdNetworkTest, ALoadedAdExpiresWithoutACallback) {
    AdUnitScript script;
    script.expiresAfterSeconds = 30;
    Unit("u", script);
    sdk->LoadInterstitial("u");
    Frames(1);
    EXPECT_TRUE(sdk->IsInterstitialReady("u"));
    // Together with the next run this brackets the limit: still ready just before 30 s, gone just
    // after.
    Run(29.9);
    EXPECT_TRUE(sdk->IsInterstitialReady("u"));
    Run(0.2);
    EXPECT_FALSE(sdk->IsInterstitialReady("u"));
    // The game is not told of the expiry. It can learn of it from the ready check or from a failed
    // show, and only the log has an entry.
    EXPECT_EQ(heard.What(), (Strings{"interstitial loaded u Vellumark"}));
    EXPECT_EQ(sdk->Log().EntriesOf("AdExpired").size(), 1u);
    // A show after the expiry fails to display; a new load fills again.
    sdk->ShowInterstitial("u", "");
    sdk->LoadInterstitial("u");
    Frames(1);
    EXPECT_EQ(heard.What(), (Strings{"interstitial loaded u Vellumark",
                                     "interstitial display failed u FullscreenAdNotReady",
                                     "interstitial loaded u Vellumark"}));
}

TEST_F(AdNetworkTest, NoCallbackRunsInsideACallAndTheLogKeepsTheirOrder) {
    AdUnitScript script;
    // Reports the same impression as displayed twice, so the listener below runs twice as well.
    script.defaultImpression.duplicateDisplayed = true;
    script.defaultImpression.clickAfterSeconds = 1;
    Unit("u", script);
    std::vector<std::string> order;
    bool inCall = false;
    sdk->Interstitial.OnAdDisplayedEvent.Add([&](const std::string&, const platform::MediationAdInfo&) {
        // If the load below answered on the spot, its callback would run while inCall is true. The
        // flag tells a callback nested in a call from one that comes in a later frame.
        EXPECT_FALSE(inCall);
        // A call made from a callback answers later too.
        inCall = true;
        // The ad is still on screen, so this load is logged but brings no loaded callback.
        sdk->LoadInterstitial("u");
        inCall = false;
    });
    sdk->InitializeSdk();
    sdk->SetExtraParameter("disable_b2b_ad_unit_ids", "a,b");
    sdk->SetExtraParameter("disable_b2b_ad_unit_ids", "c");
    sdk->SetInterstitialExtraParameter("u", "disable_auto_retries", "false");
    sdk->SetInterstitialExtraParameter("u", "disable_auto_retries", "true");
    sdk->LoadInterstitial("u");
    EXPECT_TRUE(heard.What().empty());
    Frames(1);
    sdk->ShowInterstitial("u", "level_end");
    // Still only the initialisation and the load: the show has not been answered yet.
    EXPECT_EQ(heard.Count(), 2u);
    // Covers the viewer's click after 1 s and the three seconds during which an interstitial
    // cannot be closed.
    Run(3.1);
    EXPECT_TRUE(sdk->CloseAd());
    Frames(2);

    EXPECT_EQ(heard.What(), (Strings{"initialized", "interstitial loaded u Vellumark", "interstitial displayed u",
                                     "interstitial displayed u", "interstitial revenue u 0.010000",
                                     "interstitial clicked u", "interstitial hidden u"}));
    // Calls() leaves out the times and threads, so the whole order can be compared at once. Both
    // writes of a repeated parameter are kept, although only the last one takes effect.
    EXPECT_EQ(sdk->Log().Calls(),
              (std::vector<RecordedCall>{
                  MakeCall("InitializeSdk"),
                  MakeCall("SetExtraParameter", "disable_b2b_ad_unit_ids", "a,b"),
                  MakeCall("SetExtraParameter", "disable_b2b_ad_unit_ids", "c"),
                  MakeCall("SetInterstitialExtraParameter", "u", "disable_auto_retries", "false"),
                  MakeCall("SetInterstitialExtraParameter", "u", "disable_auto_retries", "true"),
                  MakeCall("LoadInterstitial", "u"),
                  MakeCall("SdkInitialized"),
                  MakeCall("InterstitialLoaded", "u", "Vellumark", 10.0),
                  MakeCall("ShowInterstitial", "u", "level_end"),
                  MakeCall("InterstitialDisplayed", "u"),
                  MakeCall("LoadInterstitial", "u"),  // from the displayed callback, while showing: ignored
                  MakeCall("InterstitialDisplayed", "u"),
                  MakeCall("LoadInterstitial", "u"),
                  MakeCall("InterstitialRevenuePaid", "u", 0.01),
                  MakeCall("ViewerClick", "u"),
                  MakeCall("InterstitialClicked", "u"),
                  MakeCall("ViewerClose", "u"),
                  MakeCall("InterstitialHidden", "u"),
              }));
    const std::vector<AdLogEntry> entries = sdk->Log().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Sequence numbers start at 1 and have no gaps.
        EXPECT_EQ(entries[i].sequence, i + 1);
        if (i > 0) {
            // Equal times are fine, since several entries may fall into one frame; the sequence
            // number then decides.
            EXPECT_GE(entries[i].time, entries[i - 1].time);
        }
    }
    EXPECT_EQ(sdk->ExtraParameters().at("disable_b2b_ad_unit_ids"), "c");
    EXPECT_EQ(sdk->UnitExtraParameters("u").at("disable_auto_retries"), "true");
    // The second write of the key replaced the first one and did not add an entry.
    EXPECT_EQ(sdk->UnitExtraParameters("u").size(), 1u);
}

TEST_F(AdNetworkTest, RevenueComesBeforeOrAfterDisplayedAfterHiddenOrNever) {
    const struct {
        AdRevenueTiming timing;
        Strings heard;
    } cases[] = {
        {AdRevenueTiming::BeforeDisplayed, {"rewarded revenue u 0.020000", "rewarded displayed u", "rewarded hidden u"}},
        {AdRevenueTiming::AfterDisplayed, {"rewarded displayed u", "rewarded revenue u 0.020000", "rewarded hidden u"}},
        {AdRevenueTiming::AfterHidden, {"rewarded displayed u", "rewarded hidden u", "rewarded revenue u 0.020000"}},
        {AdRevenueTiming::Never, {"rewarded displayed u", "rewarded hidden u"}},
    };
    for (const auto& c : cases) {
        AdUnitScript script;
        script.defaultLoad = AdLoadOutcome::Fill(20, "Brisling Exchange");
        script.defaultImpression.revenueTiming = c.timing;
        // Registering the same unit again replaces its script, so every case runs with its own
        // timing.
        Unit("u", script);
        sdk->LoadRewardedAd("u");
        Frames(1);
        heard.callbacks.clear();
        sdk->ShowRewardedAd("u", "");
        // A single frame after the show delivers displayed and, where due, the revenue, so the
        // close below always comes after them.
        Frames(1);
        EXPECT_TRUE(sdk->CloseAd());  // skipped: no reward
        Frames(1);
        // The number names the failing case, as the enum has no text form of its own.
        EXPECT_EQ(heard.What(), c.heard) << static_cast<int>(c.timing);
    }
}

TEST_F(AdNetworkTest, RevenueOverridesAndAWorkerThreadForRevenueOnly) {
    AdUnitScript script;
    AdImpressionScript nan;
    nan.revenue = std::numeric_limits<double>::quiet_NaN();
    AdImpressionScript negative;
    negative.revenue = -0.5;
    negative.revenueThread = platform::AdRevenueThread::Worker;
    // Used up one for each show: the first impression pays NaN on the main thread, the second -0.5
    // on a worker. Odd amounts have to come through untouched.
    script.impressions = {nan, negative};
    Unit("u", script);
    std::vector<double> revenues;
    sdk->Interstitial.OnAdRevenuePaidEvent.Add(
        [&](const std::string&, const platform::MediationAdInfo& ad) { revenues.push_back(ad.revenue); });
    for (int i = 0; i < 2; ++i) {
        sdk->LoadInterstitial("u");
        Frames(1);
        sdk->ShowInterstitial("u", "");
        Frames(1);
        // Waits for the worker's callback, which appends to revenues from its own thread. Reading
        // or appending on the main thread before that would be a data race.
        sdk->JoinWorkers();
        // Gets past the interstitial's countdown, so that the close below is accepted.
        Run(3.1);
        ASSERT_TRUE(sdk->CloseAd());
        Frames(1);
    }
    ASSERT_EQ(revenues.size(), 2u);
    // NaN is not equal to itself, so a plain comparison would always fail.
    EXPECT_TRUE(std::isnan(revenues[0]));
    EXPECT_EQ(revenues[1], -0.5);
    int onWorker = 0;
    for (const auto& callback : heard.callbacks) {
        const bool revenue = callback.what.find("revenue") != std::string::npos;
        // Every callback is expected on the main thread except the revenue of -0.5, which is
        // recognised by its text.
        EXPECT_EQ(callback.onMainThread, !(revenue && callback.what.find("-0.5") != std::string::npos)) << callback.what;
        if (!callback.onMainThread) ++onWorker;
    }
    // Makes sure that the worker case really occurred and the loop did not pass for lack of it.
    EXPECT_EQ(onWorker, 1);
    const std::vector<AdLogEntry> paid = sdk->Log().EntriesOf("InterstitialRevenuePaid");
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_EQ(paid[0].thread, AdLogEntry::Thread::Main);
    EXPECT_EQ(paid[1].thread, AdLogEntry::Thread::Worker);
    for (const AdLogEntry& e : sdk->Log().Entries()) {
        if (e.call.method != "InterstitialRevenuePaid") {
            EXPECT_EQ(e.thread, AdLogEntry::Thread::Main) << e.call;
        }
    }
}

TEST_F(AdNetworkTest, AutomaticRetriesOnlyWhenTurnedOnAndNotDisabledForTheUnit) {
    AdUnitScript failing;
    failing.defaultLoad = AdLoadOutcome::NoFill();
    Unit("plain", failing);
    Unit("waterfall", failing);
    // Set before retries are turned on for the whole SDK, and it still has to win over that later
    // switch.
    sdk->SetRewardedAdExtraParameter("waterfall", "disable_auto_retries", "true");
    sdk->LoadRewardedAd("plain");
    sdk->LoadRewardedAd("waterfall");
    Run(10);
    // Retries are off by default, so ten seconds after two failed loads the log shows none.
    EXPECT_TRUE(sdk->Log().EntriesOf("AutoRetryLoadRewardedAd").empty());

    sdk->SetAutoRetries(true, 2);
    sdk->LoadRewardedAd("plain");
    sdk->LoadRewardedAd("waterfall");
    Run(5.1);
    const std::vector<AdLogEntry> retries = sdk->Log().EntriesOf("AutoRetryLoadRewardedAd");
    ASSERT_EQ(retries.size(), 2u);
    // Both retries belong to the unit without the parameter; the other failed as well but was left
    // alone.
    for (const AdLogEntry& retry : retries) EXPECT_EQ(retry.call.args, Strings{"plain"});
}

TEST_F(AdNetworkTest, InitialisationAfterItsLatencyOrNever) {
    sdk->SetInitLatency(2.0);
    sdk->InitializeSdk();
    // 1.9 s and then 2.1 s in total bracket the latency of 2.0 s.
    Run(1.9);
    EXPECT_FALSE(sdk->IsInitialized());
    Run(0.2);
    EXPECT_TRUE(sdk->IsInitialized());
    EXPECT_EQ(heard.What(), Strings{"initialized"});

    platform::MediationStandIn never;
    // No latency at all means that initialisation does not finish, unlike a latency of 0.
    never.SetInitLatency(std::nullopt);
    never.InitializeSdk();
    Run(60);
    EXPECT_FALSE(never.IsInitialized());
    EXPECT_TRUE(never.Log().EntriesOf("SdkInitialized").empty());
}

TEST_F(AdNetworkTest, TheGameDefaultFillsMostLoadsLateFromSeveralNetworks) {
    // Outcomes are now drawn at random, so the checks below use ranges and not exact texts.
    sdk->UseGameDefault({"inter", ""});
    int fills = 0;
    std::vector<std::string> networks;
    for (int i = 0; i < 60; ++i) {
        sdk->LoadInterstitial("inter");
        // The slowest answer takes 3 s, so each load is settled before the ready check.
        Run(3.1);
        if (sdk->IsInterstitialReady("inter")) {
            ++fills;
            sdk->ShowInterstitial("inter", "");
            Frames(1);
            // With the frame before it this passes the countdown, so the close takes effect and
            // the next load finds no ad on screen.
            Run(3);
            sdk->CloseAd();
            Frames(1);
        }
    }
    // At least three quarters of the loads must fill, but not all of them, so that the game also
    // meets a failed load.
    EXPECT_GE(fills, 45);
    EXPECT_LT(fills, 60);
    for (const AdLogEntry& e : sdk->Log().EntriesOf("InterstitialLoaded")) {
        networks.push_back(e.call.args[1]);
        // Log arguments are kept as text, here unit, network and eCPM, so the price is parsed
        // back.
        const double ecpm = std::stod(e.call.args[2]);
        EXPECT_GE(ecpm, 2);
        EXPECT_LE(ecpm, 20);
    }
    // unique only removes equal neighbours, so the names have to be sorted first.
    std::sort(networks.begin(), networks.end());
    networks.erase(std::unique(networks.begin(), networks.end()), networks.end());
    EXPECT_GE(networks.size(), 3u);
    const std::vector<AdLogEntry> loads = sdk->Log().EntriesOf("LoadInterstitial");
    const std::vector<double> loaded = TimesOf("InterstitialLoaded");
    // Without this the loops below could pass by having nothing to compare.
    ASSERT_FALSE(loaded.empty());
    // Every answer takes between 1 and 3 s (and a frame).
    for (const AdLogEntry& load : loads) {
        for (double t : loaded) {
            // Loads are at least 3.1 s apart, so this window can only catch the answer to its own
            // load. It is a little wider than the limit of about 3.03 s checked inside, so an
            // answer slightly too late is still noticed.
            if (t >= load.time && t < load.time + 3.1) {
                EXPECT_GE(t - load.time, 1.0);
                EXPECT_LE(t - load.time, 3.0 + 2 * kFrame);
            }
        }
    }
}

TEST_F(AdNetworkTest, HeaderBiddingAnswersOnceLaterWithABidOrAnError) {
    // Writes into the mediation SDK's log and not into one of its own, so entries of both can be
    // put in order.
    platform::HeaderBiddingStandIn bidding(sdk->SharedLog());
    std::vector<std::string> answers;
    auto onBid = [&](const platform::HeaderBiddingResponse& r) { answers.push_back("bid " + r.slotId + " " + r.bidId); };
    auto onError = [&](const platform::HeaderBiddingError& e) { answers.push_back("error " + e.slotId + " " + e.message); };
    bidding.RequestVideo("video-slot", 320, 480, onBid, onError);
    Frames(1);
    // A request made before Initialize still gets its answer, an error in the next frame.
    EXPECT_EQ(answers, Strings{"error video-slot The header-bidding SDK is not initialised"});

    bidding.Initialize("app-1");
    bidding.SetAdNetworkInfo(platform::HeaderBiddingAdNetwork::Mediation);
    bidding.SetRichMediaPolicy(platform::HeaderBiddingRichMediaPolicy::Custom);
    bidding.SetSupportedRichMediaVersions({"1.0", "2.0", "3.0"});
    // This slot declines after half a second, while the video slot has no script and bids in the
    // next frame.
    bidding.SetSlot("banner-slot", {platform::HeaderBiddingOutcome::NoBid("no demand", 3, 0.5)});
    answers.clear();
    bidding.RequestVideo("video-slot", 320, 480, onBid, onError);
    bidding.RequestBanner("banner-slot", 320, 50, onBid, onError);
    EXPECT_TRUE(answers.empty());
    Frames(1);
    EXPECT_EQ(answers, Strings{"bid video-slot bid-1"});
    Run(0.6);
    // Comparing the whole list also shows that the video request was not answered a second time.
    EXPECT_EQ(answers, (Strings{"bid video-slot bid-1", "error banner-slot no demand"}));
    EXPECT_EQ(bidding.RichMediaVersions(), (Strings{"1.0", "2.0", "3.0"}));

    // The answer goes to the mediation SDK as a local extra parameter; one log orders both SDKs.
    sdk->SetInterstitialLocalExtraParameter("u", platform::kHeaderBiddingErrorKey,
                                            platform::HeaderBiddingError{"banner-slot", 3, "no demand"});
    const auto local = sdk->UnitLocalExtraParameters("u");
    // Has to hold before at() is used below, which throws when the key is missing.
    ASSERT_EQ(local.count(platform::kHeaderBiddingErrorKey), 1u);
    // std::get throws when the value holds another type, so this also checks that the error kept
    // its type on the way through.
    EXPECT_EQ(std::get<platform::HeaderBiddingError>(local.at(platform::kHeaderBiddingErrorKey)).message, "no demand");
    const std::vector<AdLogEntry> entries = sdk->Log().Entries();
    // The first entry is the request made before Initialize and the last is the mediation call
    // just above, so the one log spans both SDKs.
    EXPECT_EQ(entries.front().call.method, "HeaderBiddingRequestVideo");
    EXPECT_EQ(entries.back().call.method, "SetInterstitialLocalExtraParameter");
}
