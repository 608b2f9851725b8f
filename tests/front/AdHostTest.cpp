#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "Scripts/ManagerGameAds.h"
#include "Scripts/Upgrader.h"
#include "engine/SceneManager.h"
#include "engine/Scheduler.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "front/headless/InputScript.h"
#include "platform/MediationStandIn.h"
#include "Scripts/BootedGame.h"
#include "support/ConsoleCapture.h"
#include "support/RemoteConfigFiles.h"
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

// The game's start-up scene, with the ads glue, follows the boot scene's logo.
constexpr double kGlueWakesAt = gametest::kBootSceneSeconds;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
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
// so the manager's side of the loop is in the trace too. The game's ad glue starts the
// manager with its scene at 1 s and tries its first interstitial that many seconds later.
front::HeadlessOptions TracedHost(const testsupport::TempDir& data, const char* firstInterstitialDelay) {
    front::HeadlessOptions options;
    options.boot.assetsDir = front::GameSession::DefaultAssetsDir();
    options.boot.dataDir = data.path();
    options.trace = true;
    options.boot.remoteConfigFile = data / "remote.json";
    testsupport::WriteRemoteConfig(options.boot.remoteConfigFile,
                                   {{"toolbay_ad_callback_logs_enabled", "true"},
                                    {"first_intersititial_ad_delay", firstInterstitialDelay},
                                    {"next_intersititial_ad_delay", "1000"}});
    return options;
}

}  // namespace

// The game's host with the ad manager on the simulated network: each format loads, is
// shown on the network's panel, is closed there by the viewer and loads again, and the
// trace holds the whole loop.
TEST(AdHostTest, EachFormatLoadsShowsOnThePanelClosesThereAndLoadsAgain) {
    testsupport::ScopedSdkReset reset;
    testsupport::TempDir data("ad-host");
    const front::HeadlessOptions options = TracedHost(data, "5");  // the interstitial at 6 s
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
        // What a rewarded button does, with the glue's result callback overheard.
        engine::Invoke(12.0, [&results] {
            KVAdvertisementManager* m = KVAdvertisementManager::StoredInstance();
            ASSERT_NE(m, nullptr);
            m->rewardedAdResultCallback = [&results, glue = m->rewardedAdResultCallback](KVRewardedAdResult result) {
                results.push_back(result);
                if (glue) glue(result);
            };
            if (GameAds::Get()->IsRewardedVideoAvailable()) GameAds::Get()->ShowRewardedVideo("");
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

// The banner on the same host: the game's glue asks for it once mediation is up (at its
// 5 s loader's second turn) and shows it when it loads; clicked on the network's strip
// it expands and collapses a second later, and it hides when asked.
TEST(AdHostTest, TheGlueLoadsAndShowsTheBannerWhichIsClickedOnTheStrip) {
    testsupport::ScopedSdkReset reset;
    testsupport::TempDir data("ad-host-banner");
    const front::HeadlessOptions options = TracedHost(data, "1000");
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    driver.onBoot = [](front::GameSession&) {
        auto network = std::dynamic_pointer_cast<platform::MediationStandIn>(platform::MediationSdk::Get());
        ASSERT_NE(network, nullptr);
        platform::AdUnitScript banner;
        banner.defaultLoad = platform::AdLoadOutcome::Fill(2, "Vellumark", 1.0);
        network->SetUnit("standin-banner-android", banner);
        engine::Invoke(9.5, [] { KVAdvertisementManager::StoredInstance()->hideBanner(); });
    };
    const front::ScriptParseResult script = front::ParseInputScript(
        "wait 8\n"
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

// The shipped build with the sample configuration, played through its controls: the
// glue starts the manager and keeps a banner up, the first interstitial comes 45 s after
// the glue woke and is closed on its panel, and an item the player cannot pay for is
// bought with a rewarded ad watched to its end; the trace holds the game's and the
// manager's events, the console the glue's lines.
TEST(AdHostTest, TheSampleConfigurationShowsATimedInterstitialAndSellsAnItemForARewardedAd) {
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;
    testsupport::TempDir data("ad-host-sample");
    front::HeadlessOptions options;
    options.boot = {front::GameSession::DefaultAssetsDir(), data.path(), 1};
    options.boot.remoteConfigFile = testsupport::SampleRemoteConfig();
    options.trace = true;
    const front::ScriptParseResult script = front::ParseInputScript(
        gametest::WaitPastSplash() +
        "press BuyButton\n"              // the first item is free; the next costs money
        "wait 44\n"                      // the interstitial is up since 46 s
        "wait 3.5\n"                     // and its close button on 3 s later
        "press AdStandInCloseButton\n"
        "wait 1\n"
        "press BuyWithAdButton\n"        // shown in place of the buy button
        "wait 5.5\n"                     // the reward is granted as the ad shows, its countdown 5 s
        "press AdStandInCloseButton\n"
        "wait 1\n");
    ASSERT_FALSE(script.error.has_value()) << *script.error;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    std::size_t items = 0;
    driver.onBoot = [&items](front::GameSession& session) {
        session.app().AddHook(engine::FramePhase::LateUpdate, [&items] {
            items = engine::SceneManager::Instance().FindObjectsOfType<Upgrader>().size();
        });
    };
    ASSERT_EQ(driver.Run(script.commands), 0) << err.str();
    EXPECT_TRUE(InOrder(Lines(out.str()), {
                                              "scene GameStart (1)",
                                              "ad initialized",
                                              "ad banner create unit standin-banner-android",
                                              "event /v3/ad_event AdEvent_OnAdLoadedEvent",
                                              "ad banner shown",
                                              "ad interstitial show unit standin-interstitial-android",
                                              "ad interstitial displayed",
                                              "event /v3/ad_event AdEvent_OnInterstitialShownEvent",
                                              "ad interstitial viewer close",
                                              "event /v3/event ad_placement_interstitial_ad_closed",
                                              "ad rewarded show unit standin-rewarded-android",
                                              "event /v3/event rw_tapped",
                                              "ad rewarded displayed",
                                              "event /v3/event rw_successful",
                                              "ad rewarded reward",
                                              "ad rewarded viewer close",
                                              "event /v3/ad_event AdEvent_OnRewardedVideoClosedEvent",
                                          }))
        << out.str();
    // The interstitial came at its time, once.
    const std::vector<std::string> lines = Lines(out.str());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ad interstitial displayed"), 1);
    std::smatch shown;
    const std::string trace = out.str();
    ASSERT_TRUE(std::regex_search(trace, shown, std::regex(R"(\[ *([0-9.]+)\] ad interstitial displayed)")));
    EXPECT_NEAR(std::stod(shown[1]), kGlueWakesAt + 45, 0.1);
    // The rewarded purchase placed a second item, for no money.
    EXPECT_EQ(items, 2u);
    EXPECT_EQ(Occurrences(trace, "event /v3/transaction money"), 1u);  // the free one's
    using engine::LogType;
    EXPECT_EQ(console.Count(LogType::Log, "Kv_Advertisements_Initilized"), 1u);
    EXPECT_GE(console.Count(LogType::Log, "Inter_CoroutineStarted"), 3u);  // at start, at 46 s, after the reward
    EXPECT_EQ(console.Count(LogType::Log, "BanerShowing"), 1u);
    EXPECT_EQ(console.Count(LogType::Log, "social app event rewardedWatched 1"), 1u);
    EXPECT_EQ(console.Count(LogType::Error), 0u);
}
