/*
 * Covers what the manager does around start-up and what happens to ad revenue afterwards. The
 * first group feeds it segments, a version resource and an analytics adapter, and looks at what
 * reaches the mediation SDK, the crash keys and the log. The second group adds attribution, social
 * and publishing adapters, sends impressions through LogRevenue or OnImpressionTrackedEvent, and
 * compares the calls those adapters recorded. Adapters and remote values have to be in place
 * before the manager is created or told to use them. The process-wide state is reset around each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/Mediation/Utils/MaxVersionReporter.h"
#include "QuorvaneAds/Model/KVAdFormat.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/CrashContext.h"
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/AdjustStandIn.h"
#include "platform/FacebookStandIn.h"
#include "platform/MediationStandIn.h"
#include "platform/VornaPublishingStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using platform::RecordedCall;

namespace {

// Members are built in the order of their declaration and before the constructor body, so the
// clock exists when the runtime takes it and the console capture is running when the core is made.
// The destructor body runs before they go, which uninstalls the SDK while it is still alive.
struct StartupTest : ::testing::Test {
    StartupTest() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        platform::MediationSdk::Install(sdk);
        engine::Resources::SetResourcesDirectory(resources.path());
    }
    ~StartupTest() override {
        platform::MediationSdk::Install(nullptr);
        engine::Resources::SetAssetsRoot("assets");
        engine::PlayerPrefs::DeleteAll();
    }

    void Segments(const nlohmann::json& segments) {
        scopedCore.core().ApplyOpenResponse(
            std::make_shared<OpenResponse>(OpenResponse::FromJson({{"segment_config", {{"segments", segments}}}})));
        // Set after the response has been applied, so that debug messages can be read whatever
        // level the response leaves behind.
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    }

    void Versions(const std::string& text) {
        // The stream is a temporary, destroyed at the end of this statement, so the text is on
        // disk before the cache is cleared. Without the clearing, a second call in one test could
        // leave the earlier text in use.
        std::ofstream(resources.path() / "MaxNetworkVersions.json") << text;
        engine::Resources::ClearCache();
    }

    bool Logged(const std::string& text) const { return console.CountAny(text) > 0; }

    KVAdvertisementManager* Create() {
        return engine::SceneManager::Instance().CreateObject("Ads")->AddComponent<KVAdvertisementManager>();
    }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    testsupport::TempDir resources;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
    std::shared_ptr<platform::MediationStandIn> sdk = std::make_shared<platform::MediationStandIn>(3);
};

// An absent condition and an empty one are different inputs: std::nullopt leaves the key out,
// while "" writes it. Both make the category match for everyone.
nlohmann::json Category(const std::string& name, int id, std::optional<std::string> condition) {
    nlohmann::json category = {{"name", name}, {"category_id", id}};
    if (condition) category["condition"] = *condition;
    return category;
}

}  // namespace

// 119999 ms is just short of two minutes and counts as 1, which makes "timespend == 1" match. In
// segment 3 the false condition and the malformed "level >" drop out, leaving 30 and 32 in their
// original order. Segments 4 and 5 end up with no category and are not sent at all, so the
// collection holds 3 and 6.
TEST_F(StartupTest, SegmentTargetingHandsTheMatchedCategoriesInOrder) {
    Utils::SaveToFile("Time_Spend", "119999");
    EXPECT_EQ(KVAdvertisementManager::GetTimeSpentInMinutes(), 1);
    KVAdvertisementManager* manager = Create();
    Segments({{{"name", "spenders"}, {"segment_id", 3},
               {"categories", {Category("any", 30, std::nullopt), Category("none", 31, "level > 100"),
                               Category("short", 32, "timespend == 1"), Category("bad", 33, "level >")}}},
              {{"name", "nobody"}, {"segment_id", 4}, {"categories", {Category("never", 40, "isBuyer == true")}}},
              {{"name", "empty"}, {"segment_id", 5}, {"categories", nlohmann::json::array()}},
              {{"name", "everyone"}, {"segment_id", 6}, {"categories", {Category("blank", 60, "")}}}});
    manager->SetSegmentTargeting();
    ASSERT_TRUE(sdk->Segments().has_value());
    EXPECT_EQ(*sdk->Segments(), (platform::MediationSegmentCollection{{{3, {30, 32}}, {6, {60}}}}));
    EXPECT_TRUE(Logged("User matched category 'short' (ID: 32) in segment 'spenders'"));
    EXPECT_TRUE(Logged("Added segment 'spenders' (ID: 3) with categories: 30, 32"));
    EXPECT_TRUE(Logged("Successfully set segment collection"));

    Segments({{{"name", "nobody"}, {"segment_id", 4}, {"categories", {Category("never", 40, "level > 100")}}}});
    // The earlier SDK object still holds the first collection. A new one starts without, so an
    // empty Segments() proves that nothing was sent this time.
    platform::MediationSdk::Install(sdk = std::make_shared<platform::MediationStandIn>(3));
    manager->SetSegmentTargeting();
    EXPECT_FALSE(sdk->Segments().has_value());
    EXPECT_TRUE(Logged("No matching categories found for user in any segment group"));

    Segments(nlohmann::json::array());
    manager->SetSegmentTargeting();
    EXPECT_TRUE(Logged("Invalid segment configuration"));
}

// Takes the resource through three states: absent, unreadable, valid. The first two end in a log
// message instead of an exception. The key is built from the lower-cased network name, so BarNet
// becomes max_network_barnet_android_adapter, and Foo's value is its android version, not the ios
// one.
TEST_F(StartupTest, TheVersionReportWritesOneAndroidKeyPerNetworkAndStopsOnABadResource) {
    MaxVersionReporter::ReportVersionsToCrashlytics();
    EXPECT_TRUE(Logged("Max network versions file not found"));
    Versions("{not json");
    MaxVersionReporter::ReportVersionsToCrashlytics();
    EXPECT_TRUE(Logged("Failed to parse max network versions data"));
    Versions(R"({"networks": {"Foo": {"android": "1.2.3", "ios": "9.9"}, "BarNet": {"android": "4"}}})");
    MaxVersionReporter::ReportVersionsToCrashlytics();
    EXPECT_EQ(CrashContext::GetKey("max_network_foo_android_adapter"), "1.2.3");
    EXPECT_EQ(CrashContext::GetKey("max_network_barnet_android_adapter"), "4");
}

TEST_F(StartupTest, TheAnalyticsStartNeedsItsAdapter) {
    scopedCore.core().FirebaseQuorvaneAdapter = nullptr;
    Create();
    EXPECT_EQ(console.Count(engine::LogType::Warning, "Crashlytics unavailable"), 1u);

    // Forgets the first manager, so the next one is not taken for a duplicate. The adapter and
    // user id are set before Create because the manager starts analytics with them as it wakes.
    KVAdvertisementManager::ResetForTests();
    scopedCore.core().FirebaseQuorvaneAdapter = scopedCore.firebasePtr();
    scopedCore.core().userId = "user-1";
    int started = 0;
    const auto token = KVAdvertisementManager::OnFirebaseInitialized.Add([&] { ++started; });
    Create();
    runtime.app().RunFrames(2);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(scopedCore.firebase().AnalyticsCollectionEnabled(), true);
    EXPECT_EQ(scopedCore.firebase().CrashlyticsUserId(), "user-1");
    EXPECT_TRUE(Logged("The consent adapter is missing"));
    // The event is static and outlives this test, while the handler refers to a local counter;
    // left registered, a later raise would write to a variable that no longer exists.
    KVAdvertisementManager::OnFirebaseInitialized.Remove(token);
}

namespace {

// The adapters go into the core before the manager is created and initialised, so it finds them
// there. A test can then drop one again through the manager's own field, as _adjustAdapter shows.
struct RevenueTest : StartupTest {
    RevenueTest() {
        scopedCore.core().AdjustQuorvaneAdapter = adjust;
        scopedCore.core().FacebookQuorvaneAdapter = facebook;
        scopedCore.core().VornaPublishingQuorvaneAdapter = vorna;
        manager = Create();
        manager->Init(std::nullopt);
    }

    static platform::MediationAdInfo Info(const std::string& unit, double revenue) {
        platform::MediationAdInfo info;
        info.adUnitId = unit;
        info.networkName = "Vellumark";
        info.networkPlacement = "np";
        info.creativeId = "cr";
        info.placement = "pl";
        info.adFormat = "INTER";
        info.revenue = revenue;
        info.revenuePrecision = "exact";
        return info;
    }

    // The first eight arguments are skipped and the key=value extras follow them. The call must
    // have at least eight, or the range would start past its end.
    std::vector<std::string> Extras(const RecordedCall& call) const {
        return std::vector<std::string>(call.args.begin() + 8, call.args.end());
    }

    std::shared_ptr<platform::AdjustStandIn> adjust = std::make_shared<platform::AdjustStandIn>();
    std::shared_ptr<platform::FacebookStandIn> facebook = std::make_shared<platform::FacebookStandIn>();
    std::shared_ptr<platform::VornaPublishingStandIn> vorna = std::make_shared<platform::VornaPublishingStandIn>();
    KVAdvertisementManager* manager = nullptr;
};

}  // namespace

// A callback from another thread must not touch the adapters there and then. The join comes before
// the first check, so the empty list shows that the work was put off and not just slow. One frame
// delivers it, and three more show that it is not repeated.
TEST_F(RevenueTest, ARevenueFromAWorkerThreadIsLoggedOnceAtTheNextFrame) {
    std::thread worker([&] { manager->OnImpressionTrackedEvent("u", Info("u", 0.02), KVAdFormat::Interstitial); });
    worker.join();
    EXPECT_TRUE(adjust->CallsOf("TrackAdRevenue").empty());
    runtime.app().RunFrames(1);
    ASSERT_EQ(adjust->CallsOf("TrackAdRevenue").size(), 1u);
    runtime.app().RunFrames(3);
    EXPECT_EQ(adjust->CallsOf("TrackAdRevenue").size(), 1u);
    EXPECT_FLOAT_EQ(LtvManager::GetInstance().LifeTimeRevenue(), 0.02f);
    EXPECT_EQ(facebook->CallsOf("LogAdImpression"), (std::vector<RecordedCall>{{"LogAdImpression", {"0.02", "USD"}}}));
    const auto& events = scopedCore.firebase().Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "ad_impression");
    EXPECT_EQ(events[1].first, "custom_ad_impression");
}

TEST_F(RevenueTest, TheExtraParametersFollowThePlacement) {
    manager->_kelvurRewardedAd = KelvurRewardedAd::RefreshAd();
    manager->_kelvurRewardedAd->_category = "other";
    manager->_kelvurRewardedAd->_source = "shop";
    manager->_kelvurRewardedAd->_item = "car";
    manager->_kelvurInterstitialAd = KelvurInterstitialAd::RefreshAd();
    manager->_kelvurInterstitialAd->_source = "in_level";
    // The unit id decides whether this record applies: "inter-r" matches and takes uuid, category,
    // source and item from it, while "inter" does not and falls back to the current interstitial's
    // own data.
    manager->_activeReplacementImpression =
        KVAdvertisementManager::ReplacementImpression{"inter-r", "uuid-r", "booster", "meta", "gem"};

    manager->LogRevenue(Info("rw", 0.01), KVAdFormat::RewardedAd);
    manager->LogRevenue(Info("inter-r", 0.01), KVAdFormat::Interstitial);
    manager->LogRevenue(Info("inter", 0.01), KVAdFormat::Interstitial);
    manager->LogRevenue(Info("ban", 0.001), KVAdFormat::Banner);
    const std::vector<RecordedCall> calls = adjust->CallsOf("TrackAdRevenue");
    ASSERT_EQ(calls.size(), 4u);
    const std::string rewardedUuid = manager->_kelvurRewardedAd->adUuid;
    const std::string interUuid = manager->_kelvurInterstitialAd->adUuid;
    // The format text follows the KVAdFormat argument, not the "INTER" that Info puts into the ad
    // data. These calls are made on the main thread and are recorded at once, with no frame in
    // between.
    EXPECT_EQ(Extras(calls[0]), (std::vector<std::string>{"ad_format=Rewarded Video", "network_placement=np",
                                                          "creative_id=cr", "ad_uuid=" + rewardedUuid,
                                                          "ad_placement_category=other", "ad_placement_source=shop",
                                                          "ad_placement_item=car"}));
    EXPECT_EQ(Extras(calls[1]), (std::vector<std::string>{"ad_format=Fullscreen", "network_placement=np",
                                                          "creative_id=cr", "is_rewarded_replacement=true",
                                                          "ad_uuid=uuid-r", "ad_placement_category=booster",
                                                          "ad_placement_source=meta", "ad_placement_item=gem"}));
    // Category and item were not set on this ad, so their parameters are left out instead of being
    // sent empty.
    EXPECT_EQ(Extras(calls[2]), (std::vector<std::string>{"ad_format=Fullscreen", "network_placement=np",
                                                          "creative_id=cr", "ad_uuid=" + interUuid,
                                                          "ad_placement_source=in_level"}));
    const std::vector<RecordedCall> published = vorna->CallsOf("LogAdImpressionEvent");
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published[3], (RecordedCall{"LogAdImpressionEvent", {"ban", "", "1", "Vellumark", "np", "0.001", "exact"}}));
    EXPECT_EQ(published[0].args[2], "3");
    EXPECT_EQ(published[0].args[1], rewardedUuid);
}

// NaN and negative amounts are turned away with one error apiece. A valid amount without the
// attribution adapter is dropped for the other receivers too, and the lifetime total stays at 0.
TEST_F(RevenueTest, NoAttributionAdapterOrABadRevenueLogsNothing) {
    manager->LogRevenue(Info("u", std::nan("")), KVAdFormat::Interstitial);
    manager->LogRevenue(Info("u", -1), KVAdFormat::Interstitial);
    EXPECT_EQ(console.Count(engine::LogType::Error, "LogRevenue ignored a revenue of"), 2u);
    manager->_adjustAdapter = nullptr;
    manager->LogRevenue(Info("u", 0.5), KVAdFormat::Interstitial);
    EXPECT_TRUE(adjust->Calls().empty() || adjust->CallsOf("TrackAdRevenue").empty());
    EXPECT_TRUE(facebook->Calls().empty());
    EXPECT_TRUE(vorna->Calls().empty());
    EXPECT_TRUE(scopedCore.firebase().Events().empty());
    EXPECT_FLOAT_EQ(LtvManager::GetInstance().LifeTimeRevenue(), 0.0f);
}
