/*
 * Checks the manager that keeps lifetime ad and purchase revenue in PlayerPrefs and makes the ad
 * total available to analytics. Amounts come in directly or through KelvurQuorvaneManager, are
 * added to stored totals, and can set off an Adjust milestone. A restart drops the shared
 * instance, so what the next one reports must come from the store.
 */
#include "QuorvaneAds/Utils/LtvManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../AdsTestSupport.h"
#include "QuorvaneAds/KelvurQuorvaneManager.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "engine/PlayerPrefs.h"
#include "platform/AdjustStandIn.h"

using engine::PlayerPrefs;

namespace {

struct LtvManagerTest : ::testing::Test, adstest::AdsFixture {
    adstest::StoreOnFile store{data.path()};
};

}  // namespace

TEST_F(LtvManagerTest, PurchasesMakeABuyerAndTheConversionValueIsKeptAcrossARestart) {
    LtvManager& fresh = LtvManager::GetInstance();
    EXPECT_FALSE(fresh.IsBuyer());
    // -1 stands for a conversion value that was not yet set, so it cannot be confused with a real
    // 0.
    EXPECT_EQ(fresh.ConversionValue(), -1);
    EXPECT_EQ(fresh.IapLifetimeRevenue(), 0.0f);

    KelvurQuorvaneManager().LogIapLtv(1.99f);
    fresh.UpdateConversionValue(12);
    EXPECT_TRUE(fresh.IsBuyer());

    store.Restart();
    const LtvManager& restarted = LtvManager::GetInstance();
    // A different object proves that the values below were read back and not left over in the old
    // instance.
    EXPECT_NE(&restarted, &fresh);
    EXPECT_TRUE(restarted.IsBuyer());
    EXPECT_FLOAT_EQ(restarted.IapLifetimeRevenue(), 1.99f);
    EXPECT_EQ(restarted.ConversionValue(), 12);
    EXPECT_EQ(PlayerPrefs::GetInt("LtvManagercv_history"), 12);
}

TEST_F(LtvManagerTest, EveryAnalyticsEventCarriesTheStoredLifetimeValue) {
    PlayerPrefs::SetFloat("LtvManagerltv_storage_key", 0.5f);
    LtvManager& ltv = LtvManager::GetInstance();
    // Events find the manager through the services registry, so creating the instance must also
    // register it there.
    EXPECT_EQ(QuorvaneServices::Ltv().get(), &ltv);
    Quorvane::Event("probe_before", 1);
    ltv.UpdateRevenue(0.75f);
    Quorvane::Event("probe_after", 1);

    const std::vector<nlohmann::json> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0]["ltv"].get<float>(), 0.5f);
    EXPECT_FLOAT_EQ(events[1]["ltv"].get<float>(), 1.25f);
    // The ad manager's forwarding keeps the ad revenue the counters read; this is its own.
    EXPECT_EQ(MetaDataUtils::GetInstance().GetTotalAdLtv(), 0.0f);
}

TEST_F(LtvManagerTest, AnImpressionOfOneDollarOrMoreReachesTheRevenueMilestone) {
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"adjust_token_Revenue_1": "tok_rev_1"})"));
    const auto adjust = std::make_shared<platform::AdjustStandIn>();
    core().AdjustQuorvaneAdapter = adjust;
    // 0.5 is below the milestone of 1 and sends nothing. The following 1.2 sends the token
    // configured for Revenue_1, once.
    LtvManager::GetInstance().UpdateRevenue(0.5f);
    EXPECT_TRUE(adjust->CallsOf("TrackAdjustEvent").empty());
    LtvManager::GetInstance().UpdateRevenue(1.2f);
    EXPECT_EQ(adjust->CallsOf("TrackAdjustEvent"),
              (std::vector<platform::RecordedCall>{{"TrackAdjustEvent", {"tok_rev_1"}}}));
}
