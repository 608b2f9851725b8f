#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "Scripts/ManagerGameAds.h"
#include "engine/Scheduler.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "front/headless/InputScript.h"
#include "platform/MediationStandIn.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kInter = "standin-interstitial-android";
constexpr const char* kRewarded = "standin-rewarded-android";

// The trace's lines without their times.
std::vector<std::string> Lines(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    const std::regex timed(R"(^\[ *[0-9.]+\] (.*)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, timed)) out.push_back(match[1]);
    }
    return out;
}

// Whether the wanted lines stand in the trace in this order (other lines between them).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& want : wanted) {
        while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing, or out of order: " << want;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// A traced headless game on the data directory, with every ad callback as an ad event,
// so the manager's side of the loop is in the trace too.
front::HeadlessOptions TracedHost(const testsupport::TempDir& data) {
    front::HeadlessOptions options;
    options.boot.assetsDir = front::GameSession::DefaultAssetsDir();
    options.boot.dataDir = data.path();
    options.trace = true;
    options.boot.remoteConfigFile = data / "remote.json";
    std::ofstream(options.boot.remoteConfigFile)
        << R"({"tag":"T","data":{"keys":["toolbay_ad_callback_logs_enabled"],"values":["true"]}})";
    return options;
}

}  // namespace

// The game's host with the ad manager on the simulated network: each format loads, is
// shown on the network's panel, is closed there by the viewer and loads again, and the
// trace holds the whole loop.
TEST(AdHostTest, EachFormatLoadsShowsOnThePanelClosesThereAndLoadsAgain) {
    testsupport::ScopedSdkReset reset;
    testsupport::TempDir data("ad-host");
    const front::HeadlessOptions options = TracedHost(data);
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    std::vector<KVRewardedAdResult> results;
    driver.onBoot = [&results](front::GameSession&) {
        auto network = std::dynamic_pointer_cast<platform::MediationStandIn>(platform::MediationSdk::Get());
        ASSERT_NE(network, nullptr);
        ASSERT_TRUE(network->ViewEnabled());
        platform::AdUnitScript inter;
        inter.defaultLoad = platform::AdLoadOutcome::Fill(14, "Orrin Media", 1.0);
        network->SetUnit(kInter, inter);
        platform::AdUnitScript rewarded;
        rewarded.defaultLoad = platform::AdLoadOutcome::Fill(9, "Quillfeather", 1.0);
        network->SetUnit(kRewarded, rewarded);
        // The game's buttons reach the manager through the ads installed at boot.
        EXPECT_NE(dynamic_cast<ManagerGameAds*>(GameAds::Get().get()), nullptr);
        KVAdvertisementManager* manager = KVAdvertisementManager::Instance();
        manager->rewardedAdResultCallback = [&results](KVRewardedAdResult result) { results.push_back(result); };
        manager->init(false);
        // What the game's ad glue will do: ask, then show.
        engine::Invoke(6.0, [] {
            KVAdvertisementManager* m = KVAdvertisementManager::Instance();
            if (m->isInterstitialReady()) m->showInterstitial(KelvurInterstitialAd::InterstitialAdSource::Other);
        });
        engine::Invoke(12.0, [] {
            KVAdvertisementManager* m = KVAdvertisementManager::Instance();
            if (m->isRewardedVideoAvailable()) {
                m->showRewardedVideo(KelvurRewardedAd::RewardedAdCategory::Other,
                                     KelvurRewardedAd::RewardedAdSource::Other, "");
            }
        });
    };
    const front::ScriptParseResult script = front::ParseInputScript(
        "wait 10\n"
        "press AdStandInCloseButton\n"  // the interstitial's close is on since 9 s
        "wait 8\n"
        "press AdStandInCloseButton\n"  // the rewarded countdown ended at 17 s
        "wait 3\n");
    ASSERT_FALSE(script.error.has_value()) << *script.error;
    ASSERT_EQ(driver.Run(script.commands), 0) << err.str();
    EXPECT_EQ(results, std::vector<KVRewardedAdResult>{KVRewardedAdResult::Finished});
    const std::vector<std::string> lines = Lines(out.str());
    EXPECT_TRUE(InOrder(lines, {
                                   "event /v3/ad_event AdEvent_OnInterstitialRequested",
                                   "ad interstitial load unit standin-interstitial-android",
                                   "ad rewarded load unit standin-rewarded-android",
                                   "ad interstitial loaded unit standin-interstitial-android network Orrin Media eCPM 14.00",
                                   "event /v3/ad_event AdEvent_OnInterstitialLoadedEvent",
                                   "ad rewarded loaded unit standin-rewarded-android network Quillfeather eCPM 9.00",
                                   "event /v3/ad_event AdEvent_OnRewardedVideoLoadedEvent",
                                   // the interstitial on the panel, closed there
                                   "event /v3/ad_event AdEvent_OnInterstitialUserShowCall",
                                   "event /v3/event ad_placement_interstitial_ad_show_called",
                                   "ad interstitial show unit standin-interstitial-android",
                                   "ad interstitial displayed",
                                   "event /v3/ad_event AdEvent_OnInterstitialShownEvent",
                                   "ad revenue 0.0140 USD interstitial",
                                   "ad interstitial viewer close",
                                   "ad interstitial hidden",
                                   "ad interstitial load unit standin-interstitial-android",
                                   "event /v3/event ad_placement_interstitial_ad_closed",
                                   "event /v3/ad_event AdEvent_OnInterstitialDismissedEvent",
                                   "ad interstitial loaded unit standin-interstitial-android",
                                   // the rewarded ad, watched to its reward
                                   "event /v3/event ad_placement_rewarded_ad_tapped",
                                   "ad rewarded show unit standin-rewarded-android",
                                   "ad rewarded displayed",
                                   "event /v3/ad_event AdEvent_OnRewardedVideoShownEvent",
                                   "ad revenue 0.0090 USD rewarded",
                                   "ad rewarded reward",
                                   "event /v3/ad_event AdEvent_OnRewardedVideoReceivedRewardEvent",
                                   "ad rewarded viewer close",
                                   "ad rewarded hidden",
                                   "ad rewarded load unit standin-rewarded-android",
                                   "event /v3/ad_event AdEvent_OnRewardedVideoClosedEvent",
                                   "ad rewarded loaded unit standin-rewarded-android",
                               }))
        << out.str();
}

// The banner on the same host: loaded hidden, shown when asked, clicked on the
// network's strip (expanding, collapsing a second later) and hidden again.
TEST(AdHostTest, TheBannerLoadsHiddenShowsWhenAskedAndIsClickedOnTheStrip) {
    testsupport::ScopedSdkReset reset;
    testsupport::TempDir data("ad-host-banner");
    const front::HeadlessOptions options = TracedHost(data);
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    driver.onBoot = [](front::GameSession&) {
        auto network = std::dynamic_pointer_cast<platform::MediationStandIn>(platform::MediationSdk::Get());
        ASSERT_NE(network, nullptr);
        platform::AdUnitScript banner;
        banner.defaultLoad = platform::AdLoadOutcome::Fill(2, "Vellumark", 1.0);
        network->SetUnit("standin-banner-android", banner);
        KVAdvertisementManager::Instance()->init(false);
        engine::Invoke(3.0, [] { KVAdvertisementManager::Instance()->loadBanner(false); });
        engine::Invoke(6.0, [] { KVAdvertisementManager::Instance()->showBanner(); });
        engine::Invoke(9.5, [] { KVAdvertisementManager::Instance()->hideBanner(); });
    };
    const front::ScriptParseResult script = front::ParseInputScript(
        "wait 7\n"
        "press AdStandInBanner\n"
        "wait 3\n");
    ASSERT_FALSE(script.error.has_value()) << *script.error;
    ASSERT_EQ(driver.Run(script.commands), 0) << err.str();
    EXPECT_TRUE(InOrder(Lines(out.str()), {
                                              "event /v3/ad_event AdEvent_OnBannerRequested",
                                              "ad banner create unit standin-banner-android",
                                              "ad banner placement unit standin-banner-android MY_BANNER_PLACEMENT",
                                              "ad banner loaded unit standin-banner-android network Vellumark",
                                              "event /v3/ad_event AdEvent_OnAdLoadedEvent",
                                              "ad banner shown",
                                              "ad revenue 0.0020 USD banner",
                                              "ad banner viewer click",
                                              "ad banner clicked",
                                              "event /v3/ad_event AdEvent_OnAdClickedEvent",
                                              "ad banner expanded",
                                              "event /v3/ad_event AdEvent_OnAdExpandedEvent",
                                              "ad banner collapsed",
                                              "event /v3/ad_event AdEvent_OnAdCollapsedEvent",
                                              "ad banner hidden",
                                          }))
        << out.str();
}
