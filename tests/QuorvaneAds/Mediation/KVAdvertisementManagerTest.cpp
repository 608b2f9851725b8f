/*
 * Follows the manager from Init through the start of the mediation SDK to the first preloads,
 * along with the configuration that shapes this path: retry waits, bid floors, postbid chains,
 * user id and consent. Settings and open responses are loaded first, then the manager is created
 * and initialised, and frames are run on a virtual clock so that delays can be checked exactly.
 * The SDK object records its calls in a log, which the tests compare for content, order and time.
 * The last tests build a postbid chain directly and check the floor fields it adds to ad event
 * records.
 */
#include "QuorvaneAds/Mediation/KVAdvertisementManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/KVAdsIds.h"
#include "QuorvaneAds/Mediation/Model/Ilrd.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/OpenResponse.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "platform/AdjustStandIn.h"
#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"

using platform::RecordedCall;

namespace {

// These are the unit ids the manager ends up with when no settings are loaded, so the SDK object
// must know them for the default preloads to fill.
constexpr const char* kInter = "standin-interstitial-android";
constexpr const char* kRewarded = "standin-rewarded-android";

// Nothing happens in real time: the SDK reports its start 0.5 s of virtual time after it is asked,
// and the waits in the tests are counted from there. The destructor uninstalls both SDKs before
// the members holding them are destroyed.
struct ManagerTest : ::testing::Test {
    ManagerTest() {
        engine::PlayerPrefs::DeleteAll();
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        sdk->SetInitLatency(0.5);
        for (const char* unit : {kInter, kRewarded}) {
            platform::AdUnitScript script;
            script.defaultLoad = platform::AdLoadOutcome::Fill(10, "Vellumark", 0.1);
            sdk->SetUnit(unit, script);
        }
        platform::MediationSdk::Install(sdk);
        // Both SDKs write to one shared log, which is what makes the order of calls between them
        // comparable.
        platform::HeaderBiddingSdk::Install(std::make_shared<platform::HeaderBiddingStandIn>(sdk->SharedLog()));
    }
    ~ManagerTest() override {
        platform::MediationSdk::Install(nullptr);
        platform::HeaderBiddingSdk::Install(nullptr);
        engine::PlayerPrefs::DeleteAll();
    }

    QuorvaneCore& core() { return scopedCore.core(); }

    void SetOpenResponse(const nlohmann::json& json) {
        core().ApplyOpenResponse(std::make_shared<OpenResponse>(OpenResponse::FromJson(json)));
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
    }

    KVAdvertisementManager* Create(const std::string& name = "Ads") {
        return engine::SceneManager::Instance().CreateObject(name)->AddComponent<KVAdvertisementManager>();
    }

    // The calls and callbacks of the network, without the per-load noise.
    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const RecordedCall& call : sdk->Log().Calls()) methods.push_back(call.method);
        return methods;
    }

    bool Logged(const std::string& text) const { return console.CountAny(text) > 0; }

    // Reads the requests still waiting in the queue, oldest first. A request without a type gives
    // an empty string, so the list keeps one entry per request.
    std::vector<std::string> EventTypes() {
        std::vector<std::string> types;
        for (const QuorvaneRequest& request : core().RequestQueue().Pending()) {
            types.push_back(nlohmann::json::parse(request.data).value("type", ""));
        }
        return types;
    }

    testsupport::ScopedSdkReset reset;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Runtime runtime{clock};
    testsupport::ConsoleCapture console;
    testsupport::ScopedCore scopedCore;
    std::shared_ptr<platform::MediationStandIn> sdk = std::make_shared<platform::MediationStandIn>(7);
};

}  // namespace

// The SDK starts at about 0.5 s, so the interstitial is due near 1.5 s and the rewarded ad near
// 2.5 s. The checks at about 0.55, 1.55 and 2.55 s see none, then one, then both. Two init calls
// queue two ads_init events but lead to a single InitializeSdk.
TEST_F(ManagerTest, MediationStartsOnceOnTheFirstFrameAndPreloadsAfterOneAndTwoSeconds) {
    KVAdvertisementManager* manager = KVAdvertisementManager::Instance();
    ASSERT_EQ(KVAdvertisementManager::Instance(), manager);
    int initialised = 0;
    // The two start values differ, so the comparison of frames further down cannot pass when
    // neither handler has run.
    std::int64_t announcedFrame = -1, startedFrame = -2;
    const auto token = KVAdvertisementManager::OnKelvurAdsSdkInitializedEvent.Add([&] {
        ++initialised;
        announcedFrame = engine::Time::frameCount();
    });
    const auto started = sdk->OnSdkInitializedEvent.Add(
        [&](const platform::MediationSdkConfiguration&) { startedFrame = engine::Time::frameCount(); });
    manager->init(false);
    manager->init(false);
    EXPECT_EQ(manager->_appKey, KVAdsIds::DefaultAppKey);
    EXPECT_EQ(manager->_interstitialAdUnit, kInter);
    EXPECT_EQ(manager->timers, (std::vector<int>{2, 4, 8, 16}));

    runtime.app().RunFrames(1);
    // The start has been requested but not yet reported, so a further call is refused with a
    // message and IsMediationReady is still false.
    manager->InitMediation("again");
    EXPECT_TRUE(Logged("Mediation initialization already started"));
    const std::vector<std::string> methods = Methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "InitializeSdk"), 1);
    EXPECT_FALSE(manager->IsMediationReady());
    EXPECT_TRUE(console.Count(engine::LogType::Error, "KVAdvertisementManager is not initialized properly!") > 0);

    runtime.app().RunFor(0.55);
    EXPECT_TRUE(manager->_isMediationInitialized);
    // No attribution adapter: announced in the frame the SDK said it started.
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(announcedFrame, startedFrame);
    sdk->OnSdkInitializedEvent.Remove(started);
    EXPECT_EQ(sdk->Log().EntriesOf("LoadInterstitial").size(), 0u);
    runtime.app().RunFor(1.0);
    ASSERT_EQ(sdk->Log().EntriesOf("LoadInterstitial").size(), 1u);
    EXPECT_EQ(sdk->Log().EntriesOf("LoadRewardedAd").size(), 0u);
    runtime.app().RunFor(1.0);
    ASSERT_EQ(sdk->Log().EntriesOf("LoadRewardedAd").size(), 1u);
    const double gap =
        sdk->Log().EntriesOf("LoadRewardedAd")[0].time - sdk->Log().EntriesOf("LoadInterstitial")[0].time;
    EXPECT_NEAR(gap, 1.0, 0.02);
    EXPECT_EQ(manager->_bannerBackgroundColor, "#ffffff");
    runtime.app().RunFor(0.2);
    EXPECT_TRUE(manager->isRewardedVideoAvailable());

    const std::vector<std::string> events = EventTypes();
    EXPECT_EQ(std::count(events.begin(), events.end(), "ads_init"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnSdkInitializedEvent"), 1);
    KVAdvertisementManager::OnKelvurAdsSdkInitializedEvent.Remove(token);
}

// Five seconds would be ample for the start and both preloads. As header bidding shares the log,
// its emptiness covers that SDK as well.
TEST_F(ManagerTest, WithAdsDisabledNothingReachesTheSdk) {
    SetOpenResponse({{"internal_config", {{"ads_disabled", true}}}});
    KVAdvertisementManager* manager = Create();
    manager->Init(std::nullopt);
    runtime.app().RunFor(5);
    EXPECT_TRUE(sdk->Log().Entries().empty());
    EXPECT_FALSE(manager->isRewardedVideoAvailable());
    EXPECT_TRUE(Logged("Ads are disabled via config"));
}

// A second manager does not replace the stored instance, yet it still picks up the adapter and
// starts analytics once more, hence the count of startsBefore + 1. Its object goes in the next
// frame, so second is read before that. The test makes no Init call: the first manager starts the
// SDK by itself, and the duplicate adds no second start.
TEST_F(ManagerTest, ADuplicateLosesItsObjectButStillWakesFully) {
    KVAdvertisementManager* first = Create("First");
    runtime.app().RunFrames(1);
    core().FirebaseQuorvaneAdapter = scopedCore.firebasePtr();
    const int startsBefore = scopedCore.firebase().InitializeCalls();
    KVAdvertisementManager* second = Create("Second");
    EXPECT_EQ(KVAdvertisementManager::StoredInstance(), first);
    EXPECT_EQ(second->_firebaseAdapter, scopedCore.firebasePtr());
    EXPECT_EQ(scopedCore.firebase().InitializeCalls(), startsBefore + 1);
    runtime.app().RunFrames(1);
    EXPECT_EQ(engine::SceneManager::Instance().FindObjectOfType<KVAdvertisementManager>(), first);
    EXPECT_EQ(sdk->Log().EntriesOf("InitializeSdk").size(), 1u);
    // Its level-completed handler went with it.
    Quorvane::OnLevelCompleted.Raise();
}

// Text that is no number becomes a wait of 0 and keeps its place, so "2,x,8" gives 2, 0, 8, and an
// empty value still gives one wait of 0. The list is therefore not empty in these cases.
// InitInternal can be called repeatedly and reads the current response each time.
TEST_F(ManagerTest, RetryPeriodsParseToWholeSecondsAndAShorterListResetsTheIndices) {
    struct Case {
        const char* value;
        std::vector<int> waits;
    };
    KVAdvertisementManager* manager = Create();
    for (const Case& c : {Case{"2,x,8", {2, 0, 8}}, Case{"", {0}}, Case{"5,6,7,8,9", {5, 6, 7, 8, 9}}}) {
        SCOPED_TRACE(c.value);
        SetOpenResponse({{"ad_config", {{"parameters", {{{"key", "retry_periods"}, {"value", c.value}}}}}}});
        manager->InitInternal("", false);
        EXPECT_EQ(manager->timers, c.waits);
    }
    // Both indices lie beyond the two entries of the next list. They have to go back to 0, or the
    // next retry would look for a wait that is no longer there.
    manager->interstitialRequestTimerIndex = 4;
    manager->rewardedRequestTimerIndex = 3;
    SetOpenResponse({{"ad_config", {{"parameters", {{{"key", "retry_periods"}, {"value", "1,2"}}}}}}});
    manager->InitInternal("", false);
    EXPECT_EQ(manager->interstitialRequestTimerIndex, 0);
    EXPECT_EQ(manager->rewardedRequestTimerIndex, 0);
    EXPECT_EQ(manager->RetryWaitAt(5), 2);  // an index left from a longer list still reads a wait
}

// Compares the complete call list of the first frame, so a call that is added, dropped or moved
// fails the test. What has to be known at the SDK's start, such as the key, the segments and the
// units excluded from back-to-back loading, is set before InitializeSdk.
TEST_F(ManagerTest, InitMediationCallsTheSdksInOrderWithBidFloorAndHeaderBiddingIdsSet) {
    QuorvaneSettings::LoadFromText(R"({"InterstitialHighAdUnitAndroid": "ih", "RewardedMidAdUnitAndroid": "rm",
                                        "HeaderBiddingAppIdAndroid": "hb-app"})");
    SetOpenResponse({{"ad_config", {{"bidfloor_enabled", true}, {"bidfloor_int_enabled", true}}},
                     {"segment_config", {{"segments", {{{"name", "all"}, {"segment_id", 4},
                                                         {"categories", {{{"name", "c"}, {"category_id", 9}}}}}}}}}});
    KVAdvertisementManager* manager = Create();
    manager->Init(std::nullopt);
    runtime.app().RunFrames(1);
    std::vector<RecordedCall> calls = sdk->Log().Calls();
    EXPECT_EQ(calls, (std::vector<RecordedCall>{
                         {"SetExtraParameter", {"disable_b2b_ad_unit_ids", "ih,,,,rm,"}},
                         {"HeaderBiddingInitialize", {"hb-app"}},
                         {"HeaderBiddingSetAdNetworkInfo", {"1"}},
                         {"HeaderBiddingSetRichMediaPolicy", {"1"}},
                         {"HeaderBiddingSetSupportedRichMediaVersions", {"1.0", "2.0", "3.0"}},
                         {"SetSdkKey", {KVAdsIds::DefaultAppKey}},
                         {"SetSegmentCollection", {"4=9"}},
                         {"InitializeSdk", {}},
                     }));
    runtime.app().RunFor(0.6);
    // These happen after the SDK reports its start at 0.5 s, which is why they are not in the list
    // above.
    EXPECT_EQ(sdk->UnitExtraParameters("ih").at("disable_auto_retries"), "true");
    EXPECT_EQ(manager->_interstitialAdUnitIdStatus.count("ih"), 1u);
    EXPECT_EQ(manager->_rewardedAdUnitIdStatus.count("rm"), 1u);
}

// The SDK is up at 0.5 s, but the manager holds its own event back for up to 1 s while the
// attribution id is unknown. With an id it fires in the next frame. Without one it is still silent
// at 1.5 s and has fired by 1.7 s, so hosts get the event in both cases.
TEST_F(ManagerTest, WithAnAttributionAdapterTheInitEventWaitsForTheIdOrTheTimeOut) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "id arrives" : "time-out");
        auto adjust = std::make_shared<platform::AdjustStandIn>();
        adjust->SetAdid(std::nullopt);
        sdk = std::make_shared<platform::MediationStandIn>(7);
        sdk->SetInitLatency(0.5);
        platform::MediationSdk::Install(sdk);
        core().AdjustQuorvaneAdapter = adjust;
        // Each pass needs its own manager: with the old instance still stored, the new one would
        // count as a duplicate and be removed.
        KVAdvertisementManager::ResetForTests();
        KVAdvertisementManager* manager = Create(answers ? "A" : "B");
        int initialised = 0;
        const auto token = KVAdvertisementManager::OnKelvurAdsSdkInitializedEvent.Add([&] { ++initialised; });
        manager->Init(std::nullopt);
        runtime.app().RunFor(0.6);
        ASSERT_TRUE(manager->_isMediationInitialized);
        EXPECT_EQ(initialised, 0);
        if (answers) {
            adjust->SetAdid("adid-1");
            runtime.app().RunFrames(1);
            EXPECT_EQ(initialised, 1);
        } else {
            runtime.app().RunFor(0.9);
            EXPECT_EQ(initialised, 0);
            runtime.app().RunFor(0.2);
            EXPECT_EQ(initialised, 1);
            EXPECT_TRUE(Logged("ADID fetch timed out after 1 seconds"));
        }
        KVAdvertisementManager::OnKelvurAdsSdkInitializedEvent.Remove(token);
        // The frame after Destroy lets the removal take place before the next pass replaces the
        // SDK object and the adapter.
        engine::SceneManager::Instance().Destroy(manager->gameObject());
        runtime.app().RunFrames(1);
    }
}

namespace {

// The remote form of a two-unit chain, where order gives the position and b asks 1.5 times the
// last eCPM. Fail-cycle limits are left out and so come out as 0 in the log of the chain.
nlohmann::json PostbidSection() {
    const auto slot = [](double multiplier, int order) {
        return nlohmann::json{{"enabled", true}, {"multiplier", multiplier}, {"max_retry", 1}, {"order", order}};
    };
    return {{"enabled", true}, {"adunit_a", slot(1, 0)}, {"adunit_b", slot(1.5, 1)}};
}

// A two-unit interstitial chain, unit b dynamic in [1, 2] and disabled after three failed cycles.
struct ChainFixture {
    // Builds the chain without a manager component or an SDK. The third unit id is empty, so the
    // chain has just A and B. The resolved chain is a local and is gone when the constructor
    // returns.
    ChainFixture() {
        auto section = std::make_shared<AdConfig::PostbidAdunitsConfig>();
        section->enabled = true;
        section->disable_unit_after_consecutive_fail_cycles = true;
        section->adunit_a = std::make_shared<AdConfig::PostbidAdunitConfig>();
        section->adunit_a->enabled = true;
        section->adunit_a->multiplier = 1;
        // B starts as a copy of A's settings and is a separate object, so the changes below do not
        // reach A.
        section->adunit_b = std::make_shared<AdConfig::PostbidAdunitConfig>(*section->adunit_a);
        section->adunit_b->multiplier = 1.5;
        section->adunit_b->max_consecutive_fail_cycles = 3;
        section->adunit_b->min_multiplier = 1;
        section->adunit_b->max_multiplier = 2;
        section->adunit_b->step_up = 0.25;
        section->adunit_b->step_down = 0.25;
        PostbidResolvedChain resolved;
        PostbidResolvedChain::TryFromAdChain(section, "A", "B", "", "postbid_interstitial", resolved);
        KVAdvertisementManager::CreatePostBidManager(&resolved, false, config, manager);
    }
    // Declared before manager and therefore destroyed after it, so the configuration outlasts the
    // chain built from it.
    PostBidConfig config;
    std::unique_ptr<PostBidAdUnitManager> manager;
};

}  // namespace

// Init may be called again at any time before the SDK is up, and the chain must then be rebuilt,
// not extended. The test then checks that the SDK's own retries are switched off for the chain's
// units, since the chain does its own.
TEST_F(ManagerTest, InitTwiceRebuildsTheChainsAndTheInitialisedSdkTurnsOffRetriesOnTheirUnits) {
    QuorvaneSettings::LoadFromText(R"({"PostbidInterstitialAndroidAdunitA": "pa", "PostbidInterstitialAndroidAdunitB": "pb"})");
    for (const char* unit : {"pa", "pb"}) {
        platform::AdUnitScript script;
        script.defaultLoad = platform::AdLoadOutcome::Fill(10, "Vellumark", 0.1);
        sdk->SetUnit(unit, script);
    }
    SetOpenResponse({{"ad_config", {{"postbid_interstitial", PostbidSection()}}}});
    KVAdvertisementManager* manager = Create();
    manager->Init(std::nullopt);
    ASSERT_TRUE(manager->IsInterstitialPostBidActive());
    EXPECT_FALSE(manager->IsRewardedPostBidActive());
    // Moves the start away from the first unit, so that index 0 after the second Init can come
    // only from a new chain.
    manager->_interstitialPostBidManager->SetCycleStartUnit("pb");
    manager->Init(std::nullopt);
    ASSERT_TRUE(manager->IsInterstitialPostBidActive());
    EXPECT_EQ(manager->_interstitialPostBidManager->CycleStartIndex(), 0);  // a new chain
    EXPECT_EQ(manager->GetPostBidInterstitialSdkAdUnitIds(), (std::vector<std::string>{"pa", "pb"}));
    EXPECT_TRUE(Logged("Floor units (persist_dynamic_multiplier=False, fail_apply_next_cycle=False, "
                       "mid_mult_retries=False): [0]pa(mult=1,maxRetry=1,maxConsecFail=0), "
                       "[1]pb(mult=1.5,maxRetry=1,maxConsecFail=0)"));

    runtime.app().RunFor(0.6);
    ASSERT_TRUE(manager->_isMediationInitialized);
    EXPECT_EQ(sdk->UnitExtraParameters("pa").at("disable_auto_retries"), "true");
    EXPECT_EQ(sdk->UnitExtraParameters("pb").at("disable_auto_retries"), "true");
    // With a chain active its units take the place of the ordinary interstitial unit, which does
    // not appear here.
    EXPECT_EQ(manager->_interstitialAdUnitIdStatus, (std::map<std::string, bool>{{"pa", false}, {"pb", false}}));
    EXPECT_TRUE(manager->_rewardedAdUnitIdStatus.empty());

    // The preload asks for the chain's cycle-start unit; a later unit carries its floor.
    runtime.app().RunFor(1.0);
    ASSERT_EQ(sdk->Log().EntriesOf("LoadInterstitial").size(), 1u);
    EXPECT_EQ(sdk->Log().EntriesOf("LoadInterstitial")[0].call.args, (std::vector<std::string>{"pa"}));
    // The reference stays valid because Init is not called again below. With a last eCPM of 2 on
    // pa, unit pb's floor is 2 * 1.5 = 3, handed to the SDK as text with two decimals. It is set
    // when pb is requested.
    PostBidAdUnitManager& chain = *manager->_interstitialPostBidManager;
    chain.UpdateLastEcpm(chain.GetUnit("pa"), 2);
    manager->RequestInterstitial("pb");
    EXPECT_EQ(sdk->UnitExtraParameters("pb").at("jC7Fp"), "3.00");
    EXPECT_TRUE(Logged("Applied interstitial eCPM floor: unit pb : 3.00$"));

    // A second report of the start adds nothing twice and says so.
    manager->OnSdkInitializedEvent({});
    // Two errors, one for pa and one for pb: ids that are already in the status map are reported
    // and not added again.
    EXPECT_EQ(console.Count(engine::LogType::Error, "Error adding interstitial ad unit IDs: "), 2u);
}

// The test flow is all or nothing. With two of the six ids present it is turned off, the four
// absent ones are named in one log line, and the ordinary ids are used. Once the six are there, a
// repeated InitInternal turns it on. The event is read from the back of the queue, so it must be
// the latest request.
TEST_F(ManagerTest, TheBidFloorTestFlowNeedsAllSixTestIds) {
    SetOpenResponse({{"ad_config", {{"bidfloor_enabled", true}, {"bidfloor_test_flow_enabled", true}}}});
    QuorvaneSettings::LoadFromText(R"({"TestInterstitialHighAdUnitAndroid": "t1", "TestRewardedMidAdUnitAndroid": "t5"})");
    KVAdvertisementManager* manager = Create();
    manager->InitInternal("", false);
    EXPECT_FALSE(manager->_isBidFloorTestFlowEnabled);
    EXPECT_EQ(manager->_interstitialHighAdUnit, "");  // the ordinary ids, empty here
    EXPECT_TRUE(Logged("Bid floor test flow disabled due to missing IDs: TestInterstitialMidAdUnitAndroid,"
                       "TestInterstitialNormalAdUnitAndroid,TestRewardedHighAdUnitAndroid,TestRewardedNormalAdUnitAndroid"));
    const nlohmann::json disabled = nlohmann::json::parse(core().RequestQueue().Pending().back().data);
    EXPECT_EQ(disabled["type"], "bidfloor_test_flow_disabled");

    QuorvaneSettings::LoadFromText(R"({"TestInterstitialHighAdUnitAndroid": "t1", "TestInterstitialMidAdUnitAndroid": "t2",
        "TestInterstitialNormalAdUnitAndroid": "t3", "TestRewardedHighAdUnitAndroid": "t4",
        "TestRewardedMidAdUnitAndroid": "t5", "TestRewardedNormalAdUnitAndroid": "t6"})");
    manager->InitInternal("", false);
    EXPECT_TRUE(manager->_isBidFloorTestFlowEnabled);
    EXPECT_EQ(manager->_interstitialHighAdUnit, "t1");
    EXPECT_EQ(manager->_rewardedVideoNormalAdUnit, "t6");
    EXPECT_EQ(nlohmann::json::parse(core().RequestQueue().Pending().back().data)["type"], "bidfloor_test_flow_enabled");
}

// The SDK's user id joins two ids and is sent when both are known: with the user id alone it is
// still empty after three frames, and it follows within two frames of the attribution id arriving.
TEST_F(ManagerTest, UserIdConsentAndAHostsBannerColourReachTheSdk) {
    auto adjust = std::make_shared<platform::AdjustStandIn>();
    core().AdjustQuorvaneAdapter = adjust;
    core().userId = "user-7";
    KVAdvertisementManager* manager = Create();
    manager->Init(std::nullopt);
    manager->_bannerBackgroundColor = "#102030";
    runtime.app().RunFrames(3);
    EXPECT_TRUE(sdk->UserId().empty());
    core().adjustId = "adid-9";
    runtime.app().RunFrames(2);
    EXPECT_EQ(sdk->UserId(), "user-7|adid-9");

    // The CCPA value is inverted on its way, since the SDK asks whether data must not be sold:
    // false becomes true. The GDPR value is passed on as it is.
    QuorvaneComplianceManager::OnCCPAStateChangeEvent.Raise(false);
    QuorvaneComplianceManager::OnGDPRStateChangeEvent.Raise(true);
    EXPECT_EQ(sdk->DoNotSell(), true);
    EXPECT_EQ(sdk->HasUserConsent(), true);

    runtime.app().RunFor(3);
    // The preload has run by now, and the default "#ffffff" is not written over a colour the host
    // has chosen.
    EXPECT_EQ(manager->_bannerBackgroundColor, "#102030");
}

// A floor is the last eCPM of the chain's first unit times a multiplier, so it exists only after
// that unit has loaded. Until then the record carries the multiplier of 1.5 but no previous eCPM.
TEST_F(ManagerTest, AdEventRecordsOfChainUnitsCarryTheirFloorFields) {
    ChainFixture chain;
    PostBidAdUnitManager& manager = *chain.manager;
    Ilrd request;
    KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(&request, &manager, "B", std::nullopt, true);
    EXPECT_EQ(request.adUnitName, "postbid_interstitial_adunit_b");
    EXPECT_EQ(request.floorMultiplier, 1.5);
    EXPECT_FALSE(request.previousEcpm.has_value());  // unit 0 has not loaded

    manager.UpdateLastEcpm(manager.GetUnit("A"), 2);
    Ilrd withFloor;
    // A multiplier passed in takes precedence over the unit's own 1.5: 2 * 1.25 gives the 2.5
    // below.
    KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(&withFloor, &manager, "B", 1.25, true);
    EXPECT_EQ(withFloor.floorMultiplier, 1.25);
    EXPECT_EQ(withFloor.previousEcpm, 2);
    EXPECT_EQ(withFloor.floorEcpm, 2.5);
    Ilrd withoutFloorFields;
    KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(&withoutFloorFields, &manager, "B", std::nullopt, false);
    EXPECT_FALSE(withoutFloorFields.floorEcpm.has_value());

    // The record of a failed load counts the cycle that is just failing, so 1 is reported as 2.
    // The floor is back to the unit's own multiplier, 2 * 1.5 = 3.
    manager.GetUnit("B")->ConsecutiveFailCycles = 1;
    Ilrd failed;
    KVAdvertisementManager::ApplyPostbidIlrdLoadFailed(&failed, &manager, "B");
    EXPECT_EQ(failed.consecutiveFailCycles, 2);
    EXPECT_EQ(failed.maxConsecutiveFailCycles, 3);
    EXPECT_EQ(failed.floorEcpm, 3);

    // A unit 0 record names the unit but has no multiplier (it is never dynamic).
    Ilrd first;
    KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(&first, &manager, "A", std::nullopt, true);
    EXPECT_EQ(first.adUnitName, "postbid_interstitial_adunit_a");
    EXPECT_FALSE(first.floorMultiplier.has_value());
    Ilrd unknown;
    // An id outside the chain leaves the record as it was, so a caller may pass units that do not
    // belong to it.
    KVAdvertisementManager::ApplyPostbidIlrdByAdUnitId(&unknown, &manager, "Z", std::nullopt, true);
    EXPECT_EQ(unknown.adUnitName, "");

    EXPECT_EQ(KVAdvertisementManager::GetPostbidShownFloorMultiplier(&manager, "B"), 1.5);
    // Loading remembers the multiplier it was made with. The unit's current one can move between
    // load and show, here to 1.75, but the ad on screen was bought at 1.5 and must be reported
    // that way. Before a load, the current value is returned.
    manager.LoadWithEcpmFloor("B", [](const std::string&) {});
    manager.GetUnit("B")->FloorMultiplier = 1.75;
    EXPECT_EQ(KVAdvertisementManager::GetPostbidShownFloorMultiplier(&manager, "B"), 1.5);  // the load's floor
    EXPECT_EQ(KVAdvertisementManager::GetPostbidShownFloorMultiplier(&manager, "A"), std::nullopt);
}
