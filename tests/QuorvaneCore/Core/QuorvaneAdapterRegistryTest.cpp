#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "EventTestSupport.h"
#include "NullAdapters.h"
#include "PlatformServicesTestSupport.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "platform/AdjustStandIn.h"
#include "platform/FacebookStandIn.h"
#include "platform/UsercentricsStandIn.h"
#include "platform/VornaPublishingStandIn.h"

using engine::LogType;

namespace {

using namespace coretest;

// The ten kinds in the order the core tests them, with the line each one logs.
using Kinds = std::tuple<NullFacebook, NullAdjust, NullKelvurAds, NullLiveOps, NullPush, NullUsercentrics,
                         NullHelpShift, NullVornaPublishing, NullFirebase, NullAds>;
constexpr std::size_t kKinds = std::tuple_size_v<Kinds>;

const std::array<const char*, kKinds> kLines = {
    "<FACEBOOK-QUORVANE> FACEBOOK is Initialized",
    "<ADJUST-QUORVANE> ADJUST is Initialized",
    "<KELVURADS-QUORVANE> KELVURADS is Initialized",
    "<LIVEOPS-QUORVANE> LIVEOPS is Initialized",
    "<PUSH-QUORVANE> PUSH is Initialized",
    "<UC-QUORVANE> UC is Initialized",
    "<HelpShift-QUORVANE> HelpShift is Initialized",
    "<VornaPublishing-QUORVANE> VornaPublishingQuorvaneAdapter is Initialized",
    "<FIREBASE-QUORVANE> FIREBASE is Initialized",
    "<QUORVANE-ADS> QUORVANE ADS is Initialized",
};

// What each typed field holds, as the one adapter object it points into, in table order.
std::array<const IQuorvaneAdapter*, kKinds> Slots(const QuorvaneCore& core) {
    return {core.FacebookQuorvaneAdapter.get(),  core.AdjustQuorvaneAdapter.get(),
            core.KelvurAdsQuorvaneAdapter.get(), core.LiveOpsQuorvaneAdapter.get(),
            core.PushQuorvaneAdapter.get(),      core.UsercentricsQuorvaneAdapter.get(),
            core.HelpShiftQuorvaneAdapter.get(), core.VornaPublishingQuorvaneAdapter.get(),
            core.FirebaseQuorvaneAdapter.get(),  core.QuorvaneAdsAdapter.get()};
}

std::array<const IQuorvaneAdapter*, kKinds> OnlySlot(std::size_t index, const IQuorvaneAdapter* adapter) {
    std::array<const IQuorvaneAdapter*, kKinds> slots{};
    slots[index] = adapter;
    return slots;
}

template <std::size_t I, std::size_t J>
struct TwoKinds final : std::tuple_element_t<I, Kinds>, std::tuple_element_t<J, Kinds> {};

struct RegistryTest : ::testing::Test {
    testsupport::ScopedSdkReset reset;
    testsupport::ConsoleCapture console;

    void SetUp() override { QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug); }

    // A bridge of kinds I and J (I first in the table) fills kind I's field only.
    template <std::size_t I, std::size_t J>
    void CheckPair() {
        console.Clear();
        QuorvaneCore core;
        auto both = std::make_shared<TwoKinds<I, J>>();
        core.AddAdapters(both);
        core.InitAdapters();
        const IQuorvaneAdapter* asAdapter = both.get();
        EXPECT_EQ(Slots(core), OnlySlot(I, asAdapter)) << "kinds " << I << " and " << J;
        EXPECT_EQ(console.Count(LogType::Log, kLines[I]), 1u) << "kinds " << I << " and " << J;
        EXPECT_EQ(console.Count(LogType::Log, kLines[J]), 0u) << "kinds " << I << " and " << J;
    }
    template <std::size_t I, std::size_t J>
    void MaybeCheckPair() {
        if constexpr (J > I) CheckPair<I, J>();
    }
    template <std::size_t I, std::size_t... Js>
    void CheckRow(std::index_sequence<Js...>) {
        (MaybeCheckPair<I, Js>(), ...);
    }
    template <std::size_t... Is>
    void CheckAllPairs(std::index_sequence<Is...>) {
        (CheckRow<Is>(std::make_index_sequence<kKinds>{}), ...);
    }

    template <std::size_t... Is>
    void CheckEachAlone(std::index_sequence<Is...>) {
        (CheckAlone<Is>(), ...);
    }
    template <std::size_t I>
    void CheckAlone() {
        console.Clear();
        QuorvaneCore core;
        auto adapter = std::make_shared<std::tuple_element_t<I, Kinds>>();
        core.AddAdapters(adapter);
        core.InitAdapters();
        const IQuorvaneAdapter* asAdapter = adapter.get();
        EXPECT_EQ(Slots(core), OnlySlot(I, asAdapter)) << "kind " << I;
        EXPECT_EQ(console.Count(LogType::Log, kLines[I]), 1u) << "kind " << I;
        EXPECT_EQ(console.Count(LogType::Error), 0u) << "kind " << I;
    }
};

}  // namespace

TEST_F(RegistryTest, EachKindAloneFillsItsOwnFieldAndLogsItsLine) {
    CheckEachAlone(std::make_index_sequence<kKinds>{});
}

TEST_F(RegistryTest, ABridgeOfTwoKindsFillsTheFieldOfTheKindEarlierInTheTable) {
    CheckAllPairs(std::make_index_sequence<kKinds>{});
}

TEST_F(RegistryTest, AdaptersAreTakenInRegistrationOrderAndALaterOneOfAKindReplacesAnEarlier) {
    struct Unknown final : IQuorvaneAdapter {};
    QuorvaneCore core;
    auto firstFacebook = std::make_shared<platform::FacebookStandIn>();
    auto adjust = std::make_shared<platform::AdjustStandIn>();
    auto consent = std::make_shared<platform::UsercentricsStandIn>();
    auto publishing = std::make_shared<platform::VornaPublishingStandIn>();
    auto secondFacebook = std::make_shared<platform::FacebookStandIn>();
    core.AddAdapters(firstFacebook);
    core.AddAdapters(std::make_shared<Unknown>());
    core.AddAdapters(nullptr);
    core.AddAdapters(adjust);
    core.AddAdapters(consent);
    core.AddAdapters(publishing);
    core.AddAdapters(secondFacebook);
    core.InitAdapters();

    ASSERT_EQ(core.Adapters.size(), 6u);
    EXPECT_EQ(core.Adapters.front().get(), static_cast<IQuorvaneAdapter*>(firstFacebook.get()));
    EXPECT_EQ(core.Adapters.back().get(), static_cast<IQuorvaneAdapter*>(secondFacebook.get()));
    EXPECT_EQ(core.FacebookQuorvaneAdapter.get(), secondFacebook.get());
    EXPECT_EQ(core.AdjustQuorvaneAdapter.get(), adjust.get());
    EXPECT_EQ(core.UsercentricsQuorvaneAdapter.get(), consent.get());
    EXPECT_EQ(core.VornaPublishingQuorvaneAdapter.get(), publishing.get());
    EXPECT_EQ(core.KelvurAdsQuorvaneAdapter, nullptr);
    EXPECT_EQ(core.QuorvaneAdsAdapter, nullptr);

    EXPECT_EQ(console.Count(LogType::Log, kLines[0]), 2u);
    // Not critical: the error line only, no report to the crash reporter.
    EXPECT_EQ(console.Texts(LogType::Error), std::vector<std::string>{"<QUORVANE> UNKNOWN ADAPTER"});
    EXPECT_EQ(console.Count(LogType::Log, "<Adapters> platform::AdjustStandIn"), 1u);
    EXPECT_EQ(console.Count(LogType::Log, "<Adapters> platform::FacebookStandIn"), 2u);
}

TEST_F(RegistryTest, ABridgeOfEveryKindFillsOnlyTheFirstField) {
    struct Everything final : NullFacebook, NullAdjust, NullKelvurAds, NullLiveOps, NullPush, NullUsercentrics,
                              NullHelpShift, NullVornaPublishing, NullFirebase, NullAds {};
    QuorvaneCore core;
    auto everything = std::make_shared<Everything>();
    core.AddAdapters(everything);
    core.InitAdapters();
    const IQuorvaneAdapter* asAdapter = everything.get();
    EXPECT_EQ(Slots(core), OnlySlot(0, asAdapter));
}

namespace {

std::string ConfigJson(const char* key, const char* value) {
    return nlohmann::json{{"tag", "T"}, {"data", {{"keys", {key}}, {"values", {value}}}}}.dump();
}

}  // namespace

TEST(AdFreePeriodTest, WholeDaysSinceTheFirstInstallAreComparedWithTheRemoteDays) {
    constexpr std::int64_t kHour = 3'600'000;
    constexpr std::int64_t kDay = 24 * kHour;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* adFreeDays;  // nullptr: not configured
        std::int64_t sinceInstall;  // now - first install, ms
        bool expected;
    };
    const Case cases[] = {
        {"1", 0, true},
        {"1", kDay - 1, true},
        {"1", kDay, false},
        {"1", 3 * kDay / 2, false},
        {nullptr, kDay - 1, true},
        {nullptr, kDay, false},
        {"0", 0, false},
        {"0", kDay - 1, false},
        // A first install time ahead of the clock counts as the install day.
        {"0", -2 * kDay, false},
        {"1", -2 * kDay, true},
        {"3", 3 * kDay - 1, true},
        {"3", 3 * kDay, false},
        {"-1", 0, false},
        {"not a number", 0, true},
    };
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app(clock);
    const std::int64_t now = clock.UtcNowMs();
    for (const Case& c : cases) {
        RemoteConfig::ResetForTests();
        if (c.adFreeDays != nullptr) RemoteConfig::GetInstance().Init(ConfigJson("ad_free_days", c.adFreeDays));
        QuorvaneCore core;
        core.firstInstallTime = now - c.sinceInstall;
        EXPECT_EQ(core.CheckAdFreePeriod(), c.expected)
            << (c.adFreeDays ? c.adFreeDays : "default") << " days, " << c.sinceInstall << " ms since install";
    }
    // First install times no calendar holds: long past, or far ahead of the clock.
    RemoteConfig::ResetForTests();
    QuorvaneCore core;
    core.firstInstallTime = kMin;
    EXPECT_FALSE(core.CheckAdFreePeriod());
    core.firstInstallTime = kMax;
    EXPECT_TRUE(core.CheckAdFreePeriod());
}

namespace {

engine::Routine SetAfter(double seconds, bool* done) {
    co_await engine::WaitForSeconds(seconds);
    *done = true;
}

}  // namespace

TEST(CoreRoutineHostTest, RequestRoutinesRunOnTheCoresClockAndStopWithTheCore) {
    testsupport::ScopedSdkReset reset;
    coretest::ScopedPlatformServicesReset services;
    testsupport::ScopedDataDir data;
    engine::VirtualClock clock;
    engine::Runtime runtime(clock);
    engine::GameObject* sdk = engine::SceneManager::Instance().CreateObject("QuorvaneSDK");
    QuorvaneCore* core = sdk->AddComponent<QuorvaneCore>();
    ASSERT_EQ(QuorvaneCore::Instance, core);

    bool first = false;
    core->StartCoroutine(SetAfter(2.0, &first));
    runtime.app().RunFor(1.9);
    EXPECT_FALSE(first);
    runtime.app().RunFor(0.2);
    EXPECT_TRUE(first);

    bool second = false;
    core->StartCoroutine(SetAfter(1.0, &second));
    engine::SceneManager::Instance().Destroy(sdk);
    runtime.app().RunFor(2.0);
    EXPECT_FALSE(second);
    EXPECT_EQ(QuorvaneCore::Instance, nullptr);
}
