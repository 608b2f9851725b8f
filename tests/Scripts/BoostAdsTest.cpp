// A boost's reward against the ad manager on the simulated network: granted when the ad
// shows, whatever happens after, and kept waiting when the show fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/CycleTestSupport.h"
#include "Scripts/AddMng.h"
#include "Scripts/IGameAds.h"
#include "Scripts/ManagerGameAds.h"
#include "Scripts/MoneyMultiplierRewarButton.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

namespace {

using cycletest::kRewarded;

// Each test gets its own ManagerGameAds behind the global GameAds. The derived destructor body
// runs before the base parts are torn down, so the manager is uninstalled while the cycle fixture
// still exists, and the next test does not inherit it.
struct BoostAdsTest : ::testing::Test, cycletest::CycleFixture {
    BoostAdsTest() { GameAds::Install(std::make_shared<ManagerGameAds>()); }
    ~BoostAdsTest() override { GameAds::Install(nullptr); }

    std::vector<std::string> RewardEvents() {
        std::vector<std::string> types;
        for (const Event& e : Events()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: "rw_tapped" is kept.
            if (e.type.rfind("rw_", 0) == 0) types.push_back(e.type);
        }
        return types;
    }
    // The number of handlers on the shown event stands for the rewards still waiting to be
    // granted.
    static std::size_t Waiting() { return KVAdvertisementManager::OnKelvurAdsRewardedVideoShownEvent.Count(); }
};

TEST_F(BoostAdsTest, TheRewardComesWithTheShownAdAndAFailedShowLeavesItForTheNext) {
    RemoteConfig::GetInstance().Init(
        R"({"tag":"T","data":{"keys":["first_intersititial_ad_delay","next_intersititial_ad_delay",)"
        R"("income_multiplier","income_multiplier_duration"],"values":["1000","1000","2","60"]}})");
    sdk->SetUnit(kRewarded, Filling(10));
    platform::AdImpressionScript broken;
    broken.displays = false;
    // One scripted impression is queued, so the first show fails and the second displays normally.
    sdk->Script(kRewarded)->impressions.push_back(broken);
    auto& scenes = engine::SceneManager::Instance();
    scenes.CreateObject("GameManager")->AddComponent<AddMng>();
    engine::GameObject* object = scenes.CreateObject("Boost");
    auto* button = object->AddComponent<engine::Button>();
    auto* boost = object->AddComponent<MoneyMultiplierRewarButton>();
    Advance(3);
    ASSERT_TRUE(button->interactable);  // the rewarded ad loaded

    boost->AddEventToSuccessReward();
    Advance(0.5);
    EXPECT_FALSE(boost->multiplied);
    EXPECT_EQ(RewardEvents(), (std::vector<std::string>{"rw_tapped", "rw_failed"}));
    EXPECT_EQ(Waiting(), 1u);

    Advance(2);  // loaded again
    boost->AddEventToSuccessReward();
    // The handler left by the failed show is still there, so a second tap must keep the count at
    // 1. With 2, one shown ad would grant the boost twice.
    EXPECT_EQ(Waiting(), 1u);
    Advance(0.5);
    EXPECT_TRUE(boost->multiplied);
    EXPECT_EQ(Waiting(), 0u);
    ASSERT_TRUE(sdk->CloseAd());  // before the countdown: skipped, the reward stays
    Advance(0.2);
    EXPECT_TRUE(boost->multiplied);
    EXPECT_EQ(RewardEvents(),
              (std::vector<std::string>{"rw_tapped", "rw_failed", "rw_tapped", "rw_successful", "rw_skipped"}));
}

}  // namespace
