// The game's ad glue against the ad manager on the simulated network, on the virtual
// clock: the interstitial countdown, the rewarded results and the banner loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuorvaneAds/Mediation/CycleTestSupport.h"
#include "Scripts/AddMng.h"
#include "engine/SceneManager.h"

namespace {

using cycletest::kInter;

struct AddMngTest : ::testing::Test, cycletest::CycleFixture {
    // Sets the two delays (none: both 0), fills the interstitial unit, and creates the glue.
    AddMng* Glue(const char* first = nullptr, const char* next = nullptr) {
        std::string keys, values;
        if (first != nullptr) {
            RemoteConfig::GetInstance().Init(std::string(R"({"tag":"T","data":{"keys":["first_intersititial_ad_delay",)") +
                                             R"("next_intersititial_ad_delay"],"values":[")" + first + R"(",")" +
                                             next + R"("]}})");
        }
        sdk->SetUnit(kInter, Filling(10, 0.1));
        glue = engine::SceneManager::Instance().CreateObject("GameManager")->AddComponent<AddMng>();
        return glue;
    }
    // The network's interstitial shows so far, by engine time.
    std::vector<double> Shows() { return Times("ShowInterstitial"); }
    // Closes the interstitial on screen once its close button is on.
    void CloseAfter(double seconds) {
        Advance(seconds);
        sdk->CloseAd();
    }
    AddMng* glue = nullptr;
};

TEST_F(AddMngTest, WithBothDelaysZeroAReadyInterstitialIsShownAtOnce) {
    Glue();
    ASSERT_NE(KVAdvertisementManager::StoredInstance(), nullptr);
    Advance(3);  // initialised at 0.5 s, the preload asks at 1.5 s, filled 0.1 s later
    ASSERT_EQ(Shows().size(), 1u);
    EXPECT_LT(Shows()[0], 2.0);
    EXPECT_TRUE(Logged("Inter_CoroutineStarted"));
    EXPECT_TRUE(Logged("Kv_Advertisements_Initilized"));
}

TEST_F(AddMngTest, TheFirstInterstitialAfterTheFirstDelayThenEveryNextDelay) {
    Glue("30", "60");
    Advance(29.9);
    EXPECT_TRUE(Shows().empty());
    Advance(0.2);
    ASSERT_EQ(Shows().size(), 1u);
    CloseAfter(4);
    Advance(60 - 4.2);
    EXPECT_EQ(Shows().size(), 1u);
    Advance(0.3);
    ASSERT_EQ(Shows().size(), 2u);
    EXPECT_NEAR(Shows()[1] - Shows()[0], 60, 0.05);
}

TEST_F(AddMngTest, AFinishedRewardedAdRestartsTheCountdownAndTheOtherResultsSendTheirEvents) {
    Glue("30", "60");
    Advance(20);
    glue->RewardedAdResultCallback(KVRewardedAdResult::Finished);  // now the next starts at 20 s with 60 s
    Advance(59.8);
    EXPECT_TRUE(Shows().empty());
    Advance(0.4);
    EXPECT_EQ(Shows().size(), 1u);

    const std::size_t from = EventCount();
    glue->RewardedAdResultCallback(KVRewardedAdResult::Failed);
    glue->RewardedAdResultCallback(KVRewardedAdResult::Skipped);
    std::vector<std::string> sent;
    for (const auto& e : Events(from)) {
        if (e.type == "rw_failed" || e.type == "rw_skipped") {
            sent.push_back(e.type);
            EXPECT_EQ(StringParams(e.body), (std::vector<std::pair<std::string, std::string>>{{"source", "any_rewarded_ad"}}));
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"rw_failed", "rw_skipped"}));
}

TEST_F(AddMngTest, TheBannerLoaderStopsOnceABannerLoadedAndTheBannerIsShown) {
    sdk->SetUnit("standin-banner-android", Filling(1, 0.1));
    Glue("1000", "1000");
    EXPECT_FALSE(glue->bannerloaded);
    Advance(6);
    EXPECT_TRUE(glue->bannerloaded);
    EXPECT_TRUE(Logged("BanerShowing"));
    EXPECT_FALSE(Times("ShowBanner").empty());
    const std::size_t creations = Times("CreateBanner").size();
    EXPECT_EQ(creations, 1u);
    Advance(30);
    EXPECT_EQ(Times("CreateBanner").size(), creations);
}

}  // namespace
