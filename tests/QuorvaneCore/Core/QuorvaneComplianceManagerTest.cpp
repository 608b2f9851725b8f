/*
 * Follows a player's privacy choice through the compliance manager: a CCPA or GDPR answer is
 * queued as a request on the core, a CCPA answer also goes to the analytics and attribution
 * bridges, and the matching static event is raised last. The manager is one shared instance that
 * keeps the first open response it was given, so the tests reach it through the fixture and reset
 * it where a fresh one is needed. The remaining tests cover the events under re-entrant and
 * concurrent use, and the shared holder of the IDFA consent result.
 */
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "PlatformServicesTestSupport.h"
#include "QuorvaneCore/Core/IdfaConsentResult.h"
#include "platform/AdjustStandIn.h"
#include "platform/RecordedCall.h"

using engine::LogType;
using platform::MakeCall;
using platform::RecordedCall;

namespace {

struct ComplianceTest : ::testing::Test {
    coretest::CoreFixture sdk;
    coretest::ScopedPlatformServicesReset services;
    std::shared_ptr<platform::AdjustStandIn> attribution = std::make_shared<platform::AdjustStandIn>();
    std::shared_ptr<OpenResponse> openResponse = std::make_shared<OpenResponse>();

    void SetUp() override {
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        sdk.core().AdjustQuorvaneAdapter = attribution;
    }
    // The open response counts only on the first call after a reset; later calls return the same
    // instance whatever they pass.
    QuorvaneComplianceManager& manager() { return QuorvaneComplianceManager::GetInstance(openResponse); }
};

}  // namespace

TEST_F(ComplianceTest, TheFirstOpenResponseMakesTheOneInstance) {
    QuorvaneComplianceManager& first = manager();
    // A second, different response is passed on purpose: it must be ignored, not replace the
    // first.
    QuorvaneComplianceManager& later = QuorvaneComplianceManager::GetInstance(std::make_shared<OpenResponse>());
    EXPECT_EQ(&first, &later);
    EXPECT_EQ(later.GetOpenResponse(), openResponse);
}

TEST_F(ComplianceTest, EachChoiceIsQueuedHandedOnAndThenRaised) {
    struct Case {
        bool ccpa;
        bool accepted;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        // Instance, queue and records are cleared on each pass, so the single queued request
        // expected below belongs to this pass alone.
        QuorvaneComplianceManager::ResetForTests();
        sdk.core().RequestQueue().Close();
        attribution->ClearRecords();
        sdk.scopedCore.firebase().ClearRecords();
        std::vector<std::pair<bool, std::size_t>> ccpaRaised, gdprRaised;  // choice, requests queued by then
        // Each handler reads the queue length while it is being called. A 1 shows that the request
        // was queued before the raise; a 0 would mean the reverse order.
        QuorvaneComplianceManager::OnCCPAStateChangeEvent.Add(
            [&](bool accepted) { ccpaRaised.emplace_back(accepted, coretest::Queued(sdk.core()).size()); });
        QuorvaneComplianceManager::OnGDPRStateChangeEvent.Add(
            [&](bool accepted) { gdprRaised.emplace_back(accepted, coretest::Queued(sdk.core()).size()); });

        if (c.ccpa) {
            manager().SendCcpaStatus(c.accepted);
        } else {
            manager().SendGdprAdConsentStatus(c.accepted);
        }

        const auto queued = coretest::Queued(sdk.core());
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].first, c.ccpa ? "/v3/ccpa/status" : "/v3/gdpr/status");
        EXPECT_EQ(queued[0].second["accepted"], c.accepted);
        EXPECT_TRUE(queued[0].second.contains("session_id"));
        const std::vector<std::pair<bool, std::size_t>> raised{{c.accepted, 1u}};
        EXPECT_EQ(ccpaRaised, c.ccpa ? raised : decltype(raised){});
        EXPECT_EQ(gdprRaised, c.ccpa ? decltype(raised){} : raised);
        if (c.ccpa) {
            EXPECT_EQ(sdk.scopedCore.firebase().CcpaConsent(), c.accepted);
            EXPECT_EQ(attribution->Calls(),
                      std::vector<RecordedCall>{MakeCall("SetTrackThirdPartySharingForCcpa", c.accepted)});
        } else {
            // A GDPR answer must leave the CCPA consent unset, which is not the same as setting it
            // to false.
            EXPECT_EQ(sdk.scopedCore.firebase().CcpaConsent(), std::nullopt);
            EXPECT_TRUE(attribution->Calls().empty());
        }
    }
}

TEST_F(ComplianceTest, AFailingBridgeOrHandlerIsLoggedAndTheChoiceStillGoesOn) {
    sdk.scopedCore.firebase().SetFailure("analytics down");
    int laterHandler = 0;
    // The throwing handler sits on the CCPA event and the counting one on the GDPR event, so the
    // test shows that a failed raise does not stop the next choice. It does not cover a second
    // handler on the same event.
    QuorvaneComplianceManager::OnCCPAStateChangeEvent.Add([](bool) { throw std::runtime_error("handler broke"); });
    QuorvaneComplianceManager::OnGDPRStateChangeEvent.Add([&](bool) { ++laterHandler; });

    manager().SendCcpaStatus(false);
    manager().SendGdprAdConsentStatus(true);

    EXPECT_EQ(attribution->Calls(), std::vector<RecordedCall>{MakeCall("SetTrackThirdPartySharingForCcpa", false)});
    EXPECT_EQ(sdk.console.Count(LogType::Error, "The analytics consent could not be set: analytics down"), 1u);
    EXPECT_EQ(sdk.console.Count(LogType::Error, "handler broke"), 1u);
    EXPECT_EQ(laterHandler, 1);
    // Both requests are queued, although the first choice met a failing bridge and a throwing
    // handler.
    EXPECT_EQ(coretest::Queued(sdk.core()).size(), 2u);
}

TEST_F(ComplianceTest, WithoutACoreNothingIsQueuedButTheChoiceIsStillRaised) {
    QuorvaneCore::Instance = nullptr;
    std::vector<bool> raised;
    QuorvaneComplianceManager::OnGDPRStateChangeEvent.Add([&](bool accepted) { raised.push_back(accepted); });
    manager().SendGdprAdConsentStatus(true);
    EXPECT_EQ(raised, std::vector<bool>{true});
    EXPECT_EQ(sdk.console.Count(LogType::Warning, "/v3/gdpr/status"), 1u);
    // The fixture's core is still alive, so the static pointer is given back to it before
    // teardown.
    QuorvaneCore::Instance = &sdk.core();
}

TEST_F(ComplianceTest, HandlersAddedOrRemovedDuringARaiseTakeEffectFromTheNextRaise) {
    auto& event = QuorvaneComplianceManager::OnCCPAStateChangeEvent;
    std::vector<std::string> calls;
    // Declared ahead of the handler that captures it by reference; it gets its value when Add
    // returns, before any raise reads it.
    engine::StaticEvent<bool>::Token selfToken = 0;
    event.Add([&](bool) { calls.push_back("first"); });
    selfToken = event.Add([&](bool) {
        calls.push_back("removes itself, adds late");
        event.Remove(selfToken);
        event.Add([&](bool) { calls.push_back("late"); });
    });
    event.Add([&](bool) { calls.push_back("third"); });

    manager().SendCcpaStatus(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "removes itself, adds late", "third"}));
    calls.clear();
    manager().SendCcpaStatus(true);
    // The middle handler is gone and its addition runs last, in order of subscription. As it
    // removed itself in the first raise, "late" was added only once.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "late"}));
}

TEST(ComplianceEventsTest, SubscribingFromManyThreadsAtOnceLosesNoHandler) {
    coretest::ScopedPlatformServicesReset services;
    auto& event = QuorvaneComplianceManager::OnGDPRStateChangeEvent;
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::atomic<int> calls{0};
    // One token list per thread, so the threads contend for the event alone and not for a shared
    // vector.
    std::vector<std::vector<engine::StaticEvent<bool>::Token>> tokens(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) tokens[t].push_back(event.Add([&](bool) { ++calls; }));
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 8 threads with 200 handlers each must leave 1600; a lost update would show as a lower count.
    EXPECT_EQ(event.Count(), static_cast<std::size_t>(kThreads * kEach));
    event.Raise(true);
    EXPECT_EQ(calls.load(), kThreads * kEach);

    threads.clear();
    std::atomic<int> removed{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Remove reports whether it took out a handler, so a sum of 1600 means that each token
            // matched a handler of its own.
            for (const auto token : tokens[t]) removed += event.Remove(token) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(removed.load(), kThreads * kEach);
    EXPECT_TRUE(event.Empty());
}

TEST(IdfaConsentResultTest, StartsEmptyAndKeepsWhatTheConsentFlowWrites) {
    // The result is shared by the whole process, so it is reset before the test and again at its
    // end.
    IdfaConsentResult::ResetForTests();
    IdfaConsentResult& result = IdfaConsentResult::GetInstance();
    EXPECT_EQ(result.GetStatus(), "");
    EXPECT_EQ(result.GetIdfaResultValue(), "");
    result.SetStatus("authorized");
    result.SetIdfaResultValue("3");
    EXPECT_EQ(&IdfaConsentResult::GetInstance(), &result);
    EXPECT_EQ(IdfaConsentResult::GetInstance().GetStatus(), "authorized");
    EXPECT_EQ(IdfaConsentResult::GetInstance().GetIdfaResultValue(), "3");
    IdfaConsentResult::ResetForTests();
    EXPECT_EQ(IdfaConsentResult::GetInstance().GetStatus(), "");
}
