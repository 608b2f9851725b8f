#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AdjustStandIn.h"
#include "platform/AndroidBridgeStandIn.h"
#include "platform/FacebookStandIn.h"
#include "platform/RecordedCall.h"
#include "platform/UsercentricsStandIn.h"
#include "platform/VornaPublishingStandIn.h"

using platform::MakeCall;
using platform::RecordedCall;

TEST(AdjustStandInTest, RecordsCallsAndHoldsTheDeviceIdUntilItIsKnown) {
    platform::AdjustStandIn adjust;
    std::vector<std::string> ids;
    // With no id set, GetAdid keeps its callbacks, so the two below stay pending until SetAdid
    // gives a value.
    adjust.SetAdid(std::nullopt);
    adjust.GetAdid([&](const std::string& id) { ids.push_back(id); });
    // The added "!" tells the two callbacks apart, so the comparison after SetAdid proves they ran
    // in the order they were asked for.
    adjust.GetAdid([&](const std::string& id) { ids.push_back(id + "!"); });
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(adjust.PendingAdidCallbacks(), 2u);
    adjust.SetAdid("adid-7");
    EXPECT_EQ(ids, (std::vector<std::string>{"adid-7", "adid-7!"}));
    // Once the id is known the callback runs inside GetAdid itself, with no further SetAdid.
    adjust.GetAdid([&](const std::string& id) { ids.push_back(id); });
    EXPECT_EQ(ids.back(), "adid-7");

    adjust.ClearRecords();
    // The pairs at the end are flattened to "key=value" arguments after the plain ones, and 0.25
    // is recorded as "0.25".
    adjust.TrackAdRevenue("src", 0.25, "USD", "net", "unit", "place", "Fullscreen", "unit",
                          {{"ad_format", "INTER"}, {"creative_id", "c1"}});
    adjust.SetTrackThirdPartySharing(true, false, true);
    // The one-argument form records a single argument; it is not padded to three.
    adjust.SetTrackThirdPartySharing(false);
    EXPECT_EQ(adjust.Calls(),
              (std::vector<RecordedCall>{
                  {"TrackAdRevenue",
                   {"src", "0.25", "USD", "net", "unit", "place", "Fullscreen", "unit", "ad_format=INTER",
                    "creative_id=c1"}},
                  MakeCall("SetTrackThirdPartySharing", true, false, true),
                  MakeCall("SetTrackThirdPartySharing", false),
              }));

    // The records were cleared before this point, and a call that throws leaves no record, hence
    // the count of 0.
    adjust.SetFailure("sdk not ready");
    EXPECT_THROW(adjust.TrackAdjustEvent("tok"), std::runtime_error);
    EXPECT_EQ(adjust.CallsOf("TrackAdjustEvent").size(), 0u);
}

TEST(UsercentricsStandInTest, AHeldInitialisationFinishesInOrderWhenReleased) {
    platform::UsercentricsStandIn consent;
    consent.SetDeferInitialization(true);
    std::vector<std::string> steps;
    consent.InitializeUc(true, true, false, false, false, [&] { steps.push_back("initialized"); },
                         [&] { steps.push_back("tracking set"); }, [&] { steps.push_back("load game"); });
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(consent.GetIsUcInitialized());
    // The first call releases the held initialisation and answers true; the second finds nothing
    // held, answers false and must not run the callbacks again.
    EXPECT_TRUE(consent.CompleteInitialization());
    EXPECT_FALSE(consent.CompleteInitialization());
    EXPECT_EQ(steps, (std::vector<std::string>{"initialized", "tracking set", "load game"}));
    EXPECT_TRUE(consent.GetIsUcInitialized());

    consent.SetAnalyticsConsent({true, true});
    EXPECT_TRUE(consent.DidAnalyticsConsentSet());
    EXPECT_TRUE(consent.GetAnalyticsConsentStatus());
    EXPECT_FALSE(consent.DidAdjustConsentSet());
    EXPECT_EQ(consent.CallsOf("InitializeUc"),
              std::vector<RecordedCall>{MakeCall("InitializeUc", true, true, false, false, false)});
}

TEST(PublishingAndSocialStandInTest, RecordTheEventsWithFormatsAsNumbers) {
    platform::VornaPublishingStandIn publishing;
    // The enum value is recorded as its number, so changing the value of Rewarded breaks the "3"
    // expected below.
    publishing.LogAdImpressionEvent("unit", "imp-1", QJAdFormat::Rewarded, "net", "place", 0.5, "exact");
    publishing.LogGameEconomyEvent("shop", "coins", 5, 10, 15);
    EXPECT_EQ(publishing.Calls(),
              (std::vector<RecordedCall>{
                  {"LogAdImpressionEvent", {"unit", "imp-1", "3", "net", "place", "0.5", "exact"}},
                  {"LogGameEconomyEvent", {"shop", "coins", "5", "10", "15"}},
              }));

    platform::FacebookStandIn social;
    // 0.125 is exact in binary, so the float turns into text without rounding digits.
    social.LogAdImpression(0.125f, "USD");
    EXPECT_EQ(social.Calls(), std::vector<RecordedCall>{MakeCall("LogAdImpression", 0.125f, "USD")});
    EXPECT_EQ(social.Calls()[0].args[0], "0.125");
}

TEST(AndroidBridgeStandInTest, ThereIsAnActivityButNoController) {
    const auto activity = platform::AndroidBridgeStandIn::CurrentActivity();
    ASSERT_NE(activity, nullptr);
    // Repeated calls must hand out the same activity, not a new one each time.
    EXPECT_EQ(platform::AndroidBridgeStandIn::CurrentActivity(), activity);
    EXPECT_EQ(platform::AndroidBridgeStandIn::CreateQuorvaneController(activity), nullptr);
}
