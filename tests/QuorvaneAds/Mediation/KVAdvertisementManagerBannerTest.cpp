/*
 * Runs the ad manager's banner cycle against a simulated network and reads the result from that
 * network's log, the queued ad events and the publishing calls. A request may first wait for
 * mediation to settle, then asks for a header bid if a slot is set, then creates the banner; a
 * failed load schedules a retry. Time moves only through RunFor, so the durations in the tests are
 * sums of these waits and the scripted latencies. Handlers go on static events and capture locals
 * by reference, so each test that adds them removes them before it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "QuorvaneAds/KelvurAdsAndroid.h"
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "support/ConsoleCapture.h"
#include "ManagerOnStandIn.h"

using platform::AdLoadOutcome;
using platform::MediationErrorCode;
using platform::RecordedCall;

namespace {

struct BannerTest : adstest::ManagerOnStandIn {
    // The times at which the network was asked to create the banner, and the callbacks
    // of its loads, in order.
    std::vector<double> CreateTimes() const {
        std::vector<double> times;
        for (const auto& entry : sdk->Log().EntriesOf("CreateBanner")) times.push_back(entry.time);
        return times;
    }
    // Matches by method name alone, not by ad unit, so a failure of another format would be
    // counted too. It can be paired with CreateTimes only where nothing but the banner fails.
    std::vector<double> FailTimes() const {
        std::vector<double> times;
        for (const auto& entry : sdk->Log().Entries()) {
            if (entry.isCallback && entry.call.method.find("Failed") != std::string::npos) times.push_back(entry.time);
        }
        return times;
    }
    // The record is JSON text inside the event's custom_data, so it takes a second parse. The
    // index counts from 0 among events of this type, and one past the end gives a JSON null.
    nlohmann::json AdEventRecord(const std::string& type, std::size_t index = 0) {
        const std::vector<nlohmann::json> events = EventsOf("AdEvent_" + type);
        if (events.size() <= index) return nullptr;
        return nlohmann::json::parse(events[index]["custom_data"].get<std::string>());
    }
};

}  // namespace

TEST_F(BannerTest, AutoShowOffKeepsALoadedBannerHiddenUntilShowBanner) {
    KVAdvertisementManager* manager = Create();
    manager->loadBanner(false);  // before mediation: the error line and nothing else
    EXPECT_EQ(manager->GetBannerHeight(), -1);
    // At least two error lines are expected after the two early calls above.
    EXPECT_GT(console.Count(engine::LogType::Error, "KVAdvertisementManager is not initialized properly!"), 1u);
    manager->Init(AdInitConfig{});
    app().RunFor(0.6);
    ASSERT_TRUE(manager->_isMediationInitialized);
    EXPECT_TRUE(sdk->Log().EntriesOf("CreateBanner").empty());

    int loaded = 0;
    const auto token = KVAdvertisementManager::OnKelvurAdsAdLoadedEvent.Add([&] { ++loaded; });
    manager->loadBanner(false);
    // Mediation came up less than 2 s ago: the request waits 2 s.
    app().RunFor(1.9);
    EXPECT_TRUE(sdk->Log().EntriesOf("CreateBanner").empty());
    app().RunFor(0.3);
    // 1.9 + 0.3 = 2.2 s is past the wait. The further 0.2 s below lets the load answer.
    ASSERT_EQ(sdk->Log().EntriesOf("CreateBanner").size(), 1u);
    app().RunFor(0.2);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(sdk->BannerExists(kBanner));
    EXPECT_FALSE(sdk->BannerShown(kBanner));
    // Ten idle seconds would expose a banner that shows itself late.
    app().RunFor(10);
    EXPECT_FALSE(sdk->BannerShown(kBanner));
    manager->showBanner();
    EXPECT_TRUE(sdk->BannerShown(kBanner));
    manager->hideBanner();
    EXPECT_FALSE(sdk->BannerShown(kBanner));

    // What the creation asked of the network, the preload's white background included.
    const std::vector<RecordedCall> calls = sdk->Log().Calls();
    // The creation is the anchor: the three settings are checked by their offset from it, so a
    // call slipped in between fails the test.
    const auto create = std::find(calls.begin(), calls.end(), platform::MakeCall("CreateBanner", kBanner, 0));
    ASSERT_NE(create, calls.end());
    EXPECT_EQ(*(create + 1), platform::MakeCall("SetBannerPlacement", kBanner, "MY_BANNER_PLACEMENT"));
    EXPECT_EQ(*(create + 2), platform::MakeCall("SetBannerExtraParameter", kBanner, "adaptive_banner", "False"));
    EXPECT_EQ(*(create + 3), platform::MakeCall("SetBannerBackgroundColor", kBanner, "#ffffff"));

    // Auto-show on: shown as it loads. A second creation replaces the first.
    manager->destroyBanner();
    EXPECT_FALSE(sdk->BannerExists(kBanner));
    // Set before loadBanner because the value goes to the network as part of the creation; it is
    // sent as the text "True" or "False".
    manager->SetAdaptiveBannerEnabled(true);
    manager->loadBanner(true);
    app().RunFor(0.2);
    // This time 0.2 s is enough, since mediation has been up for much longer than 2 s and the
    // request no longer waits.
    EXPECT_TRUE(sdk->BannerShown(kBanner));
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(sdk->UnitExtraParameters(kBanner).at("adaptive_banner"), "True");
    KVAdvertisementManager::OnKelvurAdsAdLoadedEvent.Remove(token);

    // Each request its own cycle id, and the loaded record names the network.
    EXPECT_EQ(AdEventRecord("OnBannerRequested", 1)["cycleId"], 2);
    EXPECT_EQ(AdEventRecord("OnAdLoadedEvent", 1)["networkName"], "Vellumark");
    const std::vector<RecordedCall>& logged = publishing->Calls();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), platform::MakeCall("LogAdLoadEvent", kBanner)), 2);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         platform::MakeCall("LogAdLoadedDetailsEvent", kBanner, "", "Vellumark", 1, 0.001)),
              2);
}

TEST_F(BannerTest, BackgroundColoursReachTheNetworkInItsFormAndABadOneIsIgnored) {
    struct Case {
        const char* given;
        const char* sent;  // nullptr: nothing set
    };
    // The short form doubles each digit, so #f80 becomes #ff8800. With eight digits the alpha
    // moves from the end to the front: #11223380 has alpha 80 and is sent as #80112233.
    const Case cases[] = {{"not-a-colour", nullptr}, {"#12345", nullptr}, {"", nullptr},
                          {"#f80", "#ff8800"},       {"#11223380", "#80112233"}, {"navy", "#000080"}};
    KVAdvertisementManager* manager = StartMediation();
    app().RunFor(3);  // past the preload's white
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The log keeps growing over the cases, so each one is judged by what it adds.
        const std::size_t before = sdk->Log().EntriesOf("SetBannerBackgroundColor").size();
        manager->SetBannerBackground(c.given);
        manager->loadBanner(false);
        app().RunFor(0.2);
        const auto colours = sdk->Log().EntriesOf("SetBannerBackgroundColor");
        // Has to stop the test on a mismatch, or back() below could read the colour of an earlier
        // case.
        ASSERT_EQ(colours.size(), before + (c.sent != nullptr ? 1 : 0));
        if (c.sent != nullptr) {
            EXPECT_EQ(colours.back().call.args[1], c.sent);
        }
        ASSERT_TRUE(sdk->BannerExists(kBanner));
        // The colour is sent as a banner is created, so the next case needs a new creation.
        manager->destroyBanner();
    }
}

TEST_F(BannerTest, HeightIsTheAdaptiveHeightInPixels) {
    KVAdvertisementManager* manager = StartMediation();
    const float dp = sdk->GetAdaptiveBannerHeight(-1);
    ASSERT_GT(dp, 0);
    EXPECT_FLOAT_EQ(manager->GetBannerHeight(), KelvurAdsAndroid::ConvertDpToPixel(dp));
    EXPECT_GT(manager->GetBannerHeight(), dp);
}

TEST_F(BannerTest, FailingLoadsUnderRepeatedLoadBannerKeepOneChainWithItsWaits) {
    platform::AdUnitScript failing;
    failing.defaultLoad = AdLoadOutcome::NoFill(0.1);
    sdk->SetUnit(kBanner, failing);
    KVAdvertisementManager* manager = StartMediation();
    int failures = 0;
    std::string message;
    const auto token = KVAdvertisementManager::OnKelvurAdsAdFailedEvent.Add([&](const std::string& text) {
        ++failures;
        message = text;
    });
    // The game asks every 5 s while no banner has loaded.
    for (int i = 0; i < 12; ++i) {
        // Twelve rounds of 5 s make 60 s. Most of these calls land while a retry is already
        // waiting, and must neither start a second load nor shorten the wait.
        manager->loadBanner(false);
        app().RunFor(5);
    }
    const std::vector<double> creates = CreateTimes();
    const std::vector<double> fails = FailTimes();
    // Five creations leave four gaps, so every wait in the list is checked at least once.
    ASSERT_GE(creates.size(), 5u);
    // Equal counts mean no load is still unanswered, which lets fails[i] be read as the answer to
    // creates[i].
    ASSERT_EQ(fails.size(), creates.size());
    // One load at a time: every creation answered before the next, after the wait of
    // the retry list in turn.
    const int waits[] = {2, 4, 8, 16};
    for (std::size_t i = 0; i + 1 < creates.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(creates[i], fails[i]);
        // After the 16 s wait the list starts again: i = 4 gives 4 % 4 = 0, so 2 s. The tolerance
        // absorbs the step of the frames.
        EXPECT_NEAR(creates[i + 1] - fails[i], waits[i % 4], 0.05);
    }
    EXPECT_EQ(failures, static_cast<int>(fails.size()));
    EXPECT_FALSE(message.empty());

    // Once one loads (shown: a retry asks for auto-show) the waits start over, and the
    // next chain begins with the first wait.
    sdk->Script(kBanner)->loads.push_back(AdLoadOutcome::Fill(1, "Orrin Media", 0.1));
    // 20 s covers the longest wait, 16 s, plus the load itself, wherever in the list the chain
    // stood.
    app().RunFor(20);
    EXPECT_TRUE(sdk->BannerShown(kBanner));
    EXPECT_EQ(manager->bannerRequestTimerIndex, 0);
    const std::size_t createsBefore = CreateTimes().size();
    manager->loadBanner(false);
    app().RunFor(0.2);
    ASSERT_EQ(CreateTimes().size(), createsBefore + 1);
    // The single scripted fill is used up, so this load fails again after 0.1 s. Its retry is due
    // 2 s later, about 2.1 s after the request, and 0.2 + 2.05 = 2.25 s have now passed.
    app().RunFor(2.05);
    EXPECT_EQ(CreateTimes().size(), createsBefore + 2);

    // A destroyed banner ends its chain: the waiting retry creates nothing.
    manager->destroyBanner();
    // Longer than any wait in the list, so a surviving retry would have shown itself.
    app().RunFor(60);
    EXPECT_EQ(CreateTimes().size(), createsBefore + 2);
    KVAdvertisementManager::OnKelvurAdsAdFailedEvent.Remove(token);

    const std::vector<RecordedCall>& calls = publishing->Calls();
    // The expected call is built from the text the handler received, so the event and the
    // publishing log must carry the same message.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        platform::MakeCall("LogAdLoadFailedEvent", "", 100, static_cast<int>(MediationErrorCode::NoFill),
                                           message)),
              calls.end());
    EXPECT_EQ(AdEventRecord("OnAdFailedEvent")["adUnitId"], kBanner);
}

TEST_F(BannerTest, ARetryBeforeInitInternalFailsWithTheInitialisationError) {
    KVAdvertisementManager* manager = Create();
    // No frame runs before the check, so the error must come from the part of the coroutine that
    // StartCoroutine runs at once.
    manager->StartCoroutine(manager->RequestBannerAgain());
    EXPECT_EQ(console.Count(engine::LogType::Error, "KVAdvertisementManager has not been initialized!"), 1u);
}

TEST_F(BannerTest, EveryRequestGoesThroughHeaderBiddingWhenASlotIsSet) {
    QuorvaneSettings::LoadFromText(R"({"HeaderBiddingAppIdAndroid": "hb-app",
                                        "HeaderBiddingBannerSlotIdAndroid": "hb-banner"})");
    // The first request gets the no-bid and later ones the default bid. The ad unit is scripted
    // the same way, one no-fill and then fills, so the retry is the attempt where both succeed.
    headerBidding->SetSlot("hb-banner", {platform::HeaderBiddingOutcome::NoBid("No bid", 204, 0.1)},
                           platform::HeaderBiddingOutcome::Bid(3, 0.1));
    platform::AdUnitScript script;
    script.loads = {AdLoadOutcome::NoFill(0.1)};
    script.defaultLoad = AdLoadOutcome::Fill(1, "Vellumark", 0.1);
    sdk->SetUnit(kBanner, script);
    KVAdvertisementManager* manager = StartMediation();
    manager->loadBanner(true);
    app().RunFor(2.3);
    // The no-bid answer went with the first load; the creation came after the answer.
    ASSERT_EQ(headerBidding->Log().EntriesOf("HeaderBiddingRequestBanner").size(), 1u);
    EXPECT_EQ(headerBidding->Log().EntriesOf("HeaderBiddingRequestBanner")[0].call.args,
              (std::vector<std::string>{"hb-banner", "320", "50"}));
    EXPECT_GT(Logged("<HEADER-BIDDING> Banner failed: No bid"), 0u);
    ASSERT_EQ(CreateTimes().size(), 1u);
    // A lost bid is still handed on: the error goes to the ad unit as a local parameter under its
    // own key, and a won bid goes under another.
    EXPECT_TRUE(std::holds_alternative<platform::HeaderBiddingError>(
        sdk->UnitLocalExtraParameters(kBanner).at(platform::kHeaderBiddingErrorKey)));
    // The retry two seconds later bids again, and this time wins.
    app().RunFor(2.5);
    // The first load fails at about 2 + 0.1 + 0.1 = 2.2 s. The retry starts at 4.2 s and needs 0.2
    // s for bid and load, so it is done by 4.8 s.
    EXPECT_EQ(headerBidding->Log().EntriesOf("HeaderBiddingRequestBanner").size(), 2u);
    EXPECT_GT(Logged("<HEADER-BIDDING> Banner success: "), 0u);
    EXPECT_TRUE(std::holds_alternative<platform::HeaderBiddingResponse>(
        sdk->UnitLocalExtraParameters(kBanner).at(platform::kHeaderBiddingResponseKey)));
    EXPECT_TRUE(sdk->BannerShown(kBanner));
}

TEST_F(BannerTest, ClicksExpandAndCollapseWithTheirEventsAndNetworkName) {
    KVAdvertisementManager* manager = StartMediation();
    manager->loadBanner(true);
    app().RunFor(2.3);
    ASSERT_TRUE(sdk->BannerShown(kBanner));
    std::vector<std::string> seen;
    const auto clicked = KVAdvertisementManager::OnKelvurAdsAdClickedEvent.Add([&] { seen.push_back("clicked"); });
    const auto expanded = KVAdvertisementManager::OnKelvurAdsAdExpandedEvent.Add(
        [&](const std::string& network) { seen.push_back("expanded " + network); });
    const auto collapsed = KVAdvertisementManager::OnKelvurAdsAdCollapsedEvent.Add(
        [&](const std::string& network) { seen.push_back("collapsed " + network); });
    ASSERT_TRUE(sdk->ClickBanner(kBanner));
    app().RunFor(1.2);
    // Comparing the whole list fixes the order and shows that each event was raised once for one
    // click.
    EXPECT_EQ(seen, (std::vector<std::string>{"clicked", "expanded Vellumark", "collapsed Vellumark"}));
    for (const char* type : {"OnAdClickedEvent", "OnAdExpandedEvent", "OnAdCollapsedEvent"}) {
        SCOPED_TRACE(type);
        const nlohmann::json record = AdEventRecord(type);
        ASSERT_FALSE(record.is_null());
        EXPECT_EQ(record["adFormat"], "Banner");
        // The click, expand and collapse records all keep the id of the request that loaded the
        // banner.
        EXPECT_EQ(record["cycleId"], 1);
    }
    // The click is still the last publishing call although expand and collapse came after it, so
    // those two publish nothing.
    EXPECT_EQ(publishing->Calls().back(), platform::MakeCall("LogAdClickEvent", "", "creative-1", 100));
    KVAdvertisementManager::OnKelvurAdsAdClickedEvent.Remove(clicked);
    KVAdvertisementManager::OnKelvurAdsAdExpandedEvent.Remove(expanded);
    KVAdvertisementManager::OnKelvurAdsAdCollapsedEvent.Remove(collapsed);
}
