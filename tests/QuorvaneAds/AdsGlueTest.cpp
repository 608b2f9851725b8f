/*
 * Checks the joints between the ad mediation and the SDK core: the loaders that register adapters,
 * the slots the core fills from them, the Android pixel conversion and the version constants. A
 * loader needs a core that has already woken, and a registered adapter reaches its slot when the
 * core starts, on the first frame. The core tests therefore create the core, call
 * FirstSceneLoading, run one frame and read the slot. Calls through a slot are then followed to
 * the object behind it, LtvManager or KVAdvertisementManager.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneAds/KelvurAdsAndroid.h"
#include "QuorvaneAds/KelvurAdsLoad.h"
#include "QuorvaneAds/KelvurQuorvaneManager.h"
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/QuorvaneAdsLoad.h"
#include "QuorvaneAds/QuorvaneAdsManager.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneAds/VersionToolbay.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "engine/Clock.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "platform/AndroidBridgeStandIn.h"
#include "platform/MediationStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using engine::LogType;

namespace {

// Members are built top to bottom and destroyed in reverse, so the clock has to stay above the
// runtime that is constructed from it.
struct AdsGlueTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
};

}  // namespace

TEST_F(AdsGlueTest, WithoutACoreTheLoaderWarnsAndRegistersNothing) {
    ASSERT_EQ(QuorvaneCore::Instance, nullptr);
    KelvurAdsLoad::FirstSceneLoading();
    // Comparing the whole list, not searching it, also rules out a second warning.
    EXPECT_EQ(console.Texts(LogType::Warning),
              (std::vector<std::string>{
                  "KelvurAds failed to load due to uninitialized QuorvaneCore. Check scene loading order."}));
    // A core that wakes later holds nothing of the ad mediation.
    QuorvaneCore* core = engine::SceneManager::Instance().CreateObject("QuorvaneSDK")->AddComponent<QuorvaneCore>();
    // The frame lets the new core start, which is when a registered adapter would move into its
    // slot.
    runtime.app().RunFrames(1);
    EXPECT_TRUE(core->Adapters.empty());
    EXPECT_EQ(core->KelvurAdsQuorvaneAdapter, nullptr);
}

TEST_F(AdsGlueTest, TheLoaderRunAfterTheCoreWokeFillsTheLifetimeValueSlotWhenTheCoreStarts) {
    QuorvaneCore* core = engine::SceneManager::Instance().CreateObject("QuorvaneSDK")->AddComponent<QuorvaneCore>();
    // AddComponent wakes the core at once, so Instance is set before any frame has run; the loader
    // call below relies on that.
    ASSERT_EQ(QuorvaneCore::Instance, core);
    KelvurAdsLoad::FirstSceneLoading();
    ASSERT_EQ(core->Adapters.size(), 1u);
    EXPECT_EQ(core->KelvurAdsQuorvaneAdapter, nullptr);  // not before the core starts

    runtime.app().RunFrames(1);
    ASSERT_NE(core->KelvurAdsQuorvaneAdapter, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KelvurQuorvaneManager>(core->KelvurAdsQuorvaneAdapter), nullptr);
    EXPECT_TRUE(console.Texts(LogType::Warning).empty());

    core->KelvurAdsQuorvaneAdapter->LogLtv(0.4f, true);
    core->KelvurAdsQuorvaneAdapter->LogIapLtv(2.5f);
    // The two totals stay apart: the 2.5 of purchases is not added to the 0.4.
    EXPECT_FLOAT_EQ(LtvManager::GetInstance().LifeTimeRevenue(), 0.4f);
    EXPECT_FLOAT_EQ(LtvManager::GetInstance().IapLifetimeRevenue(), 2.5f);
    EXPECT_FLOAT_EQ(QuorvaneServices::Ltv()->LifeTimeRevenue(), 0.4f);
}

TEST_F(AdsGlueTest, TheAndroidBridgeConvertsThroughItsControllerAndAnswersZeroWithoutOne) {
    EXPECT_EQ(KelvurAdsAndroid::ConvertDpToPixel(50), 0.0f);  // before Init
    ASSERT_NE(KelvurAdsAndroid::currentActivity, nullptr);

    KelvurAdsAndroid::Init();
    ASSERT_NE(KelvurAdsAndroid::kelvurAdsAndroidController, nullptr);
    EXPECT_FLOAT_EQ(KelvurAdsAndroid::ConvertDpToPixel(50), 150.0f);
    EXPECT_FLOAT_EQ(KelvurAdsAndroid::ConvertDpToPixel(0.5f), 1.5f);

    platform::AndroidBridgeStandIn::SetAdsControllerCreateFailure("java.lang.ClassNotFoundException");
    // A failed second Init must drop the controller of the first, so the conversion falls back to
    // 0 instead of using the old one.
    KelvurAdsAndroid::Init();
    EXPECT_EQ(KelvurAdsAndroid::kelvurAdsAndroidController, nullptr);
    EXPECT_EQ(KelvurAdsAndroid::ConvertDpToPixel(50), 0.0f);
    EXPECT_EQ(console.Count(LogType::Error, "The ads controller could not be created: java.lang.ClassNotFoundException"),
              1u);
}

TEST(AdsVersionTest, TheBundleVersionIsTheOneTheCoreReports) {
    EXPECT_STREQ(VersionToolbay::TOOLBAY_VERSION, "2026.08.3");
    // These are C strings, so they are compared by content, not by address.
    EXPECT_STREQ(VersionToolbay::TOOLBAY_VERSION, QuorvaneCore::SdkVersion);
    EXPECT_STREQ(Version::SDK_VERSION, VersionToolbay::TOOLBAY_VERSION);
}

TEST_F(AdsGlueTest, TheAdsBridgeLoaderRegistersTheManagerBridgeWhichStartsTheManagerAndPassesEvents) {
    QuorvaneAdsLoad::FirstSceneLoading();
    EXPECT_EQ(console.Count(LogType::Warning, QuorvaneAdsLoad::MissingCoreWarning), 1u);

    QuorvaneCore* core = engine::SceneManager::Instance().CreateObject("QuorvaneSDK")->AddComponent<QuorvaneCore>();
    QuorvaneAdsLoad::FirstSceneLoading();
    runtime.app().RunFrames(1);
    ASSERT_NE(std::dynamic_pointer_cast<QuorvaneAdsManager>(core->QuorvaneAdsAdapter), nullptr);

    auto network = std::make_shared<platform::MediationStandIn>(5);
    platform::MediationSdk::Install(network);
    core->QuorvaneAdsAdapter->StartAdManager();  // no manager yet: nothing
    // StoredInstance looks without creating, whereas Instance below creates the manager, so this
    // check has to come first.
    EXPECT_EQ(KVAdvertisementManager::StoredInstance(), nullptr);
    KVAdvertisementManager* manager = KVAdvertisementManager::Instance();
    ASSERT_EQ(KVAdvertisementManager::StoredInstance(), manager);
    // The timers are unset until the manager is started, so their appearance below proves that the
    // call went through the adapter.
    EXPECT_FALSE(manager->timers.has_value());
    core->QuorvaneAdsAdapter->StartAdManager();
    EXPECT_EQ(manager->timers, (std::vector<int>{2, 4, 8, 16}));

    core->QuorvaneAdsAdapter->TrackEvent("level_completed", {{"value", "3"}});
    EXPECT_EQ(network->Log().EntriesOf("TrackEvent").back().call.args,
              (std::vector<std::string>{"level_completed", "value=3"}));
    // The installed network is static state, so it is taken out before the next test.
    platform::MediationSdk::Install(nullptr);
}
