/*
 * Runs a headless session with tracing on, makes ad calls from the boot hook and compares the
 * trace's ad lines with an exact list. Calls and callbacks go into one output stream, so the list
 * fixes their order relative to each other as well as their wording. A separate test checks the
 * unit ids the game takes from its settings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/Scheduler.h"
#include "front/StandInAdNetwork.h"
#include "front/headless/HeadlessDriver.h"
#include "platform/MediationStandIn.h"
#include "support/TempDir.h"

namespace {

// The lines of a trace that come from the simulated ad network, without their times.
std::vector<std::string> AdLines(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    // The capture drops the bracketed time and the "ad " prefix: "[ 2.00] ad banner shown" yields
    // "banner shown". Lines of any other form are left out.
    const std::regex adLine(R"(^\[ *[0-9.]+\] ad (.*)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, adLine)) out.push_back(match[1]);
    }
    return out;
}

}  // namespace

TEST(AdTraceTest, AHeadlessTraceListsTheAdNetworksCallsAndCallbacks) {
    testsupport::TempDir assets("assets");
    testsupport::TempDir data("data");
    // The only scene has no objects, so the expected list holds just the calls made in onBoot.
    // Each temporary stream closes at the end of its statement, so both files are written before
    // the driver runs.
    std::ofstream(assets / "build.json") << R"({"scenes": ["only.json"]})";
    std::ofstream(assets / "only.json") << R"({"objects": []})";
    front::HeadlessOptions options;
    options.boot.assetsDir = assets.path();
    options.boot.dataDir = data.path();
    options.trace = true;
    options.seconds = 10;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    // Declared outside the hook because the delayed calls capture it by reference, and because
    // holding the old network keeps its address from being reused before the last comparison.
    std::shared_ptr<platform::MediationStandIn> network;
    driver.onBoot = [&network](front::GameSession&) {
        network = std::dynamic_pointer_cast<platform::MediationStandIn>(platform::MediationSdk::Get());
        ASSERT_NE(network, nullptr);
        ASSERT_TRUE(network->ViewEnabled());
        // The game's units are known; this one is scripted so the trace can be read.
        platform::AdUnitScript script;
        // Revenue is per impression and eCPM per thousand: 12.4 / 1000 gives the 0.0124 expected
        // below, and the banner's 0.5 gives 0.0005.
        script.defaultLoad = platform::AdLoadOutcome::Fill(12.4, "Orrin Media", 1.0);
        network->SetUnit("standin-rewarded-android", script);
        network->LoadRewardedAd("standin-rewarded-android");
        // No script is set for this unit, which produces the expected load failure.
        network->LoadInterstitial("nobody");
        platform::AdUnitScript banner;
        banner.defaultLoad = platform::AdLoadOutcome::Fill(0.5, "Vellumark", 0.5);
        network->SetUnit("standin-banner-android", banner);
        network->CreateBanner("standin-banner-android", platform::BannerPosition::BottomCenter);
        network->ShowBanner("standin-banner-android");
        // Showing waits until the load has been reported; both delays fit within the 10 second
        // run, and the close comes after the reward.
        engine::Invoke(2.0, [&network] { network->ShowRewardedAd("standin-rewarded-android", ""); });
        engine::Invoke(8.0, [&network] { network->CloseAd(); });
    };
    ASSERT_EQ(driver.Run(), 0) << err.str();
    EXPECT_EQ(AdLines(out.str()),
              (std::vector<std::string>{
                  "rewarded load unit standin-rewarded-android",
                  "interstitial load unit nobody",
                  "banner create unit standin-banner-android",
                  "banner shown",
                  "interstitial load failed unit nobody code -5603 InvalidAdUnitId",
                  "banner loaded unit standin-banner-android network Vellumark eCPM 0.50",
                  "revenue 0.0005 USD banner",
                  "rewarded loaded unit standin-rewarded-android network Orrin Media eCPM 12.40",
                  "rewarded show unit standin-rewarded-android",
                  "rewarded displayed",
                  "revenue 0.0124 USD rewarded",
                  "rewarded reward",
                  "rewarded viewer close",
                  "rewarded hidden",
              }))
        << out.str();
    // The session took its network with it.
    EXPECT_NE(platform::MediationSdk::Get(), network);
}

TEST(AdTraceTest, TheGameKnowsTheUnitsOfItsSettings) {
    // Clears settings left by earlier tests before the ids are read; their order is compared too.
    QuorvaneSettings::ResetForTests();
    const std::vector<std::string> ids = front::StandInAdNetwork::UnitIds();
    EXPECT_EQ(ids, (std::vector<std::string>{"standin-interstitial-android", "standin-rewarded-android",
                                             "standin-banner-android"}));
}
