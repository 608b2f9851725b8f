#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneAds/KelvurQuorvaneManager.h"
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"
#include "QuorvaneAds/QuorvaneAdsManager.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "engine/Clock.h"
#include "front/GameSession.h"
#include "platform/AdjustStandIn.h"
#include "platform/FacebookStandIn.h"
#include "platform/FirebaseStandIn.h"
#include "platform/MediationStandIn.h"
#include "platform/UsercentricsStandIn.h"
#include "platform/VornaPublishingStandIn.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

TEST(GameBootBridgesTest, TheGamesCoreHoldsTheAdsBridgeAndTheStandInsAndItsEventsCarryTheLifetimeValue) {
    // Declared before the session and so destroyed after it: the SDK state outlives the game that
    // uses it.
    testsupport::ScopedSdkReset reset;
    testsupport::TempDir data{"boot-bridges"};
    engine::VirtualClock clock;
    front::GameSession session(clock, {front::GameSession::DefaultAssetsDir(), data.path(), 1});
    ASSERT_TRUE(session.Boot());
    session.app().RunFrames(1);

    QuorvaneCore* core = QuorvaneCore::Instance;
    ASSERT_NE(core, nullptr);
    // The cast gives null for an empty adapter as well as for one of another type, so each check
    // covers both cases.
    EXPECT_NE(std::dynamic_pointer_cast<KelvurQuorvaneManager>(core->KelvurAdsQuorvaneAdapter), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<platform::AdjustStandIn>(core->AdjustQuorvaneAdapter), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<platform::FacebookStandIn>(core->FacebookQuorvaneAdapter), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<platform::FirebaseStandIn>(core->FirebaseQuorvaneAdapter), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<platform::UsercentricsStandIn>(core->UsercentricsQuorvaneAdapter), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<platform::VornaPublishingStandIn>(core->VornaPublishingQuorvaneAdapter),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QuorvaneAdsManager>(core->QuorvaneAdsAdapter), nullptr);
    // Seven is the number of adapters checked one by one above, so one registered twice or in
    // addition would show here.
    EXPECT_EQ(core->Adapters.size(), 7u);

    // The value must be logged before the event is raised: 0.5 goes in through the bridge and has
    // to come out as "ltv" in the event's data.
    core->KelvurAdsQuorvaneAdapter->LogLtv(0.5f, false);
    Quorvane::Event("probe", 1);
    const std::vector<QuorvaneRequest> queued = core->RequestQueue().Pending();
    // This must stop the test, because back() on an empty vector is undefined. The probe is looked
    // for at the end since the boot may have queued events of its own.
    ASSERT_FALSE(queued.empty());
    const nlohmann::json last = nlohmann::json::parse(queued.back().data);
    EXPECT_EQ(last["type"], "probe");
    EXPECT_FLOAT_EQ(last["ltv"].get<float>(), 0.5f);
}

TEST(GameBootBridgesTest, TheManagerCreatedAndInitialisedAfterBootStartsMediationInOrderOnTheGamesNetwork) {
    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    front::GameSession session(clock, {front::GameSession::DefaultAssetsDir(), data.path(), 1});
    ASSERT_TRUE(session.Boot());
    session.app().RunFrames(1);

    KVAdvertisementManager* manager = KVAdvertisementManager::Instance();
    ASSERT_NE(manager, nullptr);
    manager->Init(std::nullopt);
    // Three seconds of game time give the network's start and the preloads that follow it time to
    // happen.
    session.app().RunFor(3);

    auto network = std::dynamic_pointer_cast<platform::MediationStandIn>(platform::MediationSdk::Get());
    ASSERT_NE(network, nullptr);
    std::vector<std::string> methods;
    // Only the first five calls other than TrackEvent are kept, so the check fixes the order of
    // the start and ignores whatever the network is asked later.
    for (const platform::RecordedCall& call : network->Log().Calls()) {
        // The core's level events reach the network through the ads bridge in between.
        if (call.method != "TrackEvent" && methods.size() < 5) methods.push_back(call.method);
    }
    EXPECT_FALSE(network->Log().EntriesOf("TrackEvent").empty());
    // No segments offline, no attribution id yet: key, start, started, then the preloads.
    EXPECT_EQ(methods, (std::vector<std::string>{"SetSdkKey", "InitializeSdk", "SdkInitialized", "LoadInterstitial",
                                                 "LoadRewardedAd"}));
    EXPECT_TRUE(manager->_isMediationInitialized);
    EXPECT_EQ(manager->_interstitialAdUnit, "standin-interstitial-android");
    EXPECT_EQ(manager->_rewardedVideoAdUnit, "standin-rewarded-android");
}
