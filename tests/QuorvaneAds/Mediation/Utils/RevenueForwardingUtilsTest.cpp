/*
 * Checks how ad revenue is summed up and forwarded as a purchase once it reaches a threshold. Each
 * amount is added to stored totals. When the pending sum is large enough, a Facebook purchase and
 * an analytics event go out and the pending sum returns to zero. The first forwarding also needs
 * the first start to be less than a day old, and afterwards the threshold drops to a smaller step.
 * The instance is shared and its progress lives in PlayerPrefs, so the tests restart or reset it
 * to separate memory from storage.
 */
#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../AdsTestSupport.h"
#include "QuorvaneAds/KelvurQuorvaneManager.h"
#include "QuorvaneAds/Utils/LtvManager.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/AdjustStandIn.h"
#include "platform/FacebookStandIn.h"

using engine::PlayerPrefs;
using Forwarding = RevenueForwardingUtils;

namespace {

constexpr std::int64_t kSecond = 1000;
// Times are in milliseconds, the unit the first-open file is compared in: one hour is 3,600,000.
constexpr std::int64_t kHour = 3600 * kSecond;

// Feeds the overload that takes a paid impression with a double revenue, as opposed to the plain
// float one.
platform::MediationAdInfo Paid(double revenue) {
    platform::MediationAdInfo info;
    info.adUnitId = "unit-inter-1";
    info.revenue = revenue;
    return info;
}

struct RevenueForwardingTest : ::testing::Test, adstest::AdsFixture {
    void SetUp() override { core().FacebookQuorvaneAdapter = facebook; }

    // The first start was this long ago; nullopt: there is no first-open file.
    void FirstOpenedAgo(std::optional<std::int64_t> ms) {
        if (!ms) {
            Utils::DeleteFile(Forwarding::FirstOpenFile);
            return;
        }
        // The file holds the moment of the first start as decimal text, so an age is turned into a
        // timestamp by subtracting it from now.
        Utils::SaveToFile(Forwarding::FirstOpenFile, std::to_string(Utils::Timestamp() - *ms));
    }

    std::vector<platform::RecordedCall> Purchases() const { return facebook->CallsOf("LogPurchase"); }

    // Keeps only the forwarding events, since other calls such as LevelStarted may add events of
    // their own.
    std::vector<nlohmann::json> Forwardings() {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& event : Events()) {
            if (event["type"] == Forwarding::ForwardingEvent) found.push_back(event);
        }
        return found;
    }

    std::shared_ptr<platform::FacebookStandIn> facebook = std::make_shared<platform::FacebookStandIn>();
    adstest::StoreOnFile store{data.path()};
};

}  // namespace

// Three keys hold separate totals, and their different starting values show up any mix-up. Each
// grows by 3 * 0.01: 0.5 to 0.53, 0.25 to 0.28 and 0.125 to 0.155. The threshold of 1000 is far
// away, so nothing is forwarded and the pending sum stays.
TEST_F(RevenueForwardingTest, ThreeImpressionsRaiseEveryStoredRevenueByTheirSum) {
    PlayerPrefs::SetFloat("ltv_storage_key", 0.5f);
    PlayerPrefs::SetFloat("LtvManagerltv_storage_key", 0.25f);
    PlayerPrefs::SetFloat("revenue_to_send_key", 0.125f);
    Forwarding& forwarding = Forwarding::GetInstance(1000, 10);
    KelvurQuorvaneManager ltv;
    // What the ad manager does for each paid impression.
    for (int i = 0; i < 3; ++i) {
        forwarding.UpdateRevenue(Paid(0.01));
        ltv.LogLtv(0.01f, false);
    }
    // Reading after the restart shows that the sums reached the store and were not just held in
    // memory.
    store.Restart();
    EXPECT_NEAR(PlayerPrefs::GetFloat("ltv_storage_key"), 0.53f, 1e-6);
    EXPECT_NEAR(PlayerPrefs::GetFloat("LtvManagerltv_storage_key"), 0.28f, 1e-6);
    EXPECT_NEAR(PlayerPrefs::GetFloat("revenue_to_send_key"), 0.155f, 1e-6);
    EXPECT_NEAR(LtvManager::GetInstance().LifeTimeRevenue(), 0.28f, 1e-6);
    EXPECT_TRUE(Purchases().empty());
}

TEST_F(RevenueForwardingTest, TheThresholdDropsToTheFrequencyAfterTheFirstForwardingAlsoAfterARestart) {
    FirstOpenedAgo(kHour);
    Forwarding& forwarding = Forwarding::GetInstance(1000, 10);
    EXPECT_EQ(&Forwarding::GetInstance(5, 50), &forwarding);  // later arguments are ignored
    // The frequency is the first argument divided by the second: 1000 / 10 = 100. Until the first
    // forwarding the threshold is the full 1000.
    EXPECT_DOUBLE_EQ(forwarding.Frequency(), 100);
    EXPECT_DOUBLE_EQ(forwarding.Threshold(), 1000);

    forwarding.UpdateRevenue(600.0f);
    EXPECT_TRUE(Purchases().empty());
    // 600 + 400.5 = 1000.5 passes 1000. This first forwarding is what lowers the threshold to 100.
    forwarding.UpdateRevenue(400.5f);
    ASSERT_EQ(Purchases().size(), 1u);
    EXPECT_DOUBLE_EQ(forwarding.Threshold(), 100);

    store.Restart();
    FirstOpenedAgo(std::nullopt);  // outside the first day from now on
    Forwarding& restarted = Forwarding::GetInstance(1000, 10);
    // The flag is restored from storage. Without it the restarted app would wait for 1000 again,
    // and with no first-open file it could never forward.
    EXPECT_TRUE(restarted.FirstForwarding());
    EXPECT_DOUBLE_EQ(restarted.Threshold(), 100);
    restarted.UpdateRevenue(60.0f);
    EXPECT_EQ(Purchases().size(), 1u);
    // 60 stays below 100, then 60 + 50 = 110 goes out as one purchase. The first-day condition no
    // longer applies.
    restarted.UpdateRevenue(50.0f);
    ASSERT_EQ(Purchases().size(), 2u);
    EXPECT_EQ(Purchases()[1], (platform::RecordedCall{"LogPurchase", {"110", "USD"}}));
}

TEST_F(RevenueForwardingTest, AForwardingReportsThePurchaseAndTheEventThenStartsTheNextRound) {
    Quorvane::LevelStarted(6, "six");
    FirstOpenedAgo(10 * kSecond);
    // Both totals are needed for the event: 2.0 + 0.6 + 0.5 gives the lifetime 3.1, while the
    // pending sum is 1.1.
    PlayerPrefs::SetFloat("ltv_storage_key", 2.0f);
    Forwarding& forwarding = Forwarding::GetInstance(1.0, 10);
    forwarding.UpdateRevenue(Paid(0.6));
    EXPECT_TRUE(Forwardings().empty());
    // The lock is released after an update that forwards nothing as well as after one that does.
    EXPECT_EQ(PlayerPrefs::GetString("revenue_forwarding_lock_key"), "False");
    forwarding.UpdateRevenue(Paid(0.5));

    EXPECT_EQ(Purchases(), (std::vector<platform::RecordedCall>{{"LogPurchase", {"1.1", "USD"}}}));
    const std::vector<nlohmann::json> events = Forwardings();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], 6);
    const auto doubles = adstest::EventParams(events[0], "double");
    ASSERT_EQ(doubles.size(), 4u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"lifetime_revenue", 3.1}, {"revenue_to_send", 1.1}, {"frequency", 0.1}, {"threshold", 1.0}};
    // Names are compared by position, so the order of the parameters is part of the check. The
    // threshold reported is the 1.0 that was just passed, not the 0.1 that holds afterwards.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(doubles[i].first, expected[i].first);
        // The tolerance is tighter than float precision. 1.1f widened to double is about 2.4e-8
        // above 1.1 and would fail here.
        EXPECT_NEAR(doubles[i].second.get<double>(), expected[i].second, 1e-9) << expected[i].first;
    }
    // The default of -1 tells a stored zero apart from a missing key.
    EXPECT_EQ(PlayerPrefs::GetFloat("revenue_to_send_key", -1.0f), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetString("first_forward_key"), "True");
    EXPECT_EQ(PlayerPrefs::GetString("revenue_forwarding_lock_key"), "False");
    EXPECT_DOUBLE_EQ(forwarding.Threshold(), 0.1);
}

TEST_F(RevenueForwardingTest, OnlyTheFirstDayAfterTheFirstStartUnlocksTheFirstForwarding) {
    struct Case {
        const char* name;
        std::optional<std::string> fileText;  // nullopt: no file
        bool inside;
    };
    const std::int64_t now = Utils::Timestamp();
    // The inside case near the limit leaves a minute of margin and carries blanks and a line
    // break, which the parser must accept. Digits followed by letters are refused as a whole
    // instead of being read up to the first letter.
    const std::vector<Case> cases = {
        {"90 s after", std::to_string(now - 90 * kSecond), true},
        {"23 h 59 min after", " " + std::to_string(now - 24 * kHour + 60 * kSecond) + "\n", true},
        {"25 h after", std::to_string(now - 25 * kHour), false},
        {"no file", std::nullopt, false},
        {"empty file", "", false},
        {"unparsable file", "1798761600000ms", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored values, the shared instance and the recorded calls must all be cleared, or a
        // forwarding from one case would lower the threshold and unlock the next.
        PlayerPrefs::DeleteAll();
        Forwarding::ResetForTests();
        facebook->ClearRecords();
        if (c.fileText) {
            Utils::SaveToFile(Forwarding::FirstOpenFile, *c.fileText);
        } else {
            Utils::DeleteFile(Forwarding::FirstOpenFile);
        }
        Forwarding& forwarding = Forwarding::GetInstance(1.0, 10);
        EXPECT_EQ(forwarding.IsInFirst24Hours(), c.inside);
        // 5 is well above the threshold of 1, so only the age of the first start decides whether
        // it is forwarded.
        forwarding.UpdateRevenue(5.0f);
        EXPECT_EQ(Purchases().size(), c.inside ? 1u : 0u);
        // Outside the window the amount keeps accumulating.
        EXPECT_EQ(PlayerPrefs::GetFloat("revenue_to_send_key"), c.inside ? 0.0f : 5.0f);
    }
}

TEST_F(RevenueForwardingTest, ARevenueThatIsNotAFiniteAmountChangesNothingStored) {
    // A revenue milestone is configured so that an Adjust event would have a token to send. The
    // empty call list below then means the amounts were refused.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"adjust_token_Revenue_10": "tok_rev_10"})"));
    const auto adjust = std::make_shared<platform::AdjustStandIn>();
    core().AdjustQuorvaneAdapter = adjust;
    // With the first-day window open, an accepted infinity would pass the threshold and show up as
    // a purchase.
    FirstOpenedAgo(kSecond);
    const std::map<std::string, float> floats = {{"ltv_storage_key", 4.0f},
                                                 {"LtvManagerltv_storage_key", 3.0f},
                                                 {"LtvManageriap_ltv_storage_key", 2.0f},
                                                 {"revenue_to_send_key", 0.5f}};
    for (const auto& [key, value] : floats) PlayerPrefs::SetFloat(key, value);
    Forwarding& forwarding = Forwarding::GetInstance(1.0, 10);
    LtvManager& ltv = LtvManager::GetInstance();
    const std::size_t eventsBefore = EventCount();

    const float kInf = std::numeric_limits<float>::infinity();
    // The three non-finite values and a negative one go through four entry points each, and every
    // entry point must log one error, hence 4 per value.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -0.25f}) {
        SCOPED_TRACE(bad);
        // Clearing the console makes the count below belong to this value alone.
        console.Clear();
        forwarding.UpdateRevenue(bad);
        forwarding.UpdateRevenue(Paid(static_cast<double>(bad)));
        ltv.UpdateRevenue(bad);
        ltv.UpdateIAPRevenue(bad);
        EXPECT_EQ(console.Count(engine::LogType::Error, "ignored a revenue of"), 4u);
    }
    for (const auto& [key, value] : floats) EXPECT_EQ(PlayerPrefs::GetFloat(key), value) << key;
    // A valid update writes the lock key, as seen in the forwarding test, so the untouched default
    // shows that the refusal comes before the lock is taken.
    EXPECT_EQ(PlayerPrefs::GetString("revenue_forwarding_lock_key", "unset"), "unset");
    EXPECT_EQ(PlayerPrefs::GetString("first_forward_key", "unset"), "unset");
    EXPECT_EQ(ltv.LifeTimeRevenue(), 3.0f);
    EXPECT_EQ(ltv.IapLifetimeRevenue(), 2.0f);
    EXPECT_TRUE(Purchases().empty());
    EXPECT_TRUE(adjust->CallsOf("TrackAdjustEvent").empty());
    EXPECT_EQ(EventCount(), eventsBefore);
}
