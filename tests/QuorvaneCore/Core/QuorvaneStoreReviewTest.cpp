#include "QuorvaneCore/Core/QuorvaneStoreReview.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "PlatformServicesTestSupport.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneServices.h"
#include "engine/Application.h"
#include "platform/AndroidObjectStandIn.h"
#include "platform/ReviewFlowStandIn.h"

using engine::LogType;
using platform::ReviewFlowStandIn;
using Outcome = ReviewFlowStandIn::Outcome;
using Completion = ReviewFlowStandIn::Completion;

namespace {

// Results as they arrive, with the thread each one arrived on; safe to fill from any
// thread, so a result on the wrong thread is seen rather than racing.
class Results {
public:
    // The callback keeps a plain pointer to this object, so the object must outlive every request
    // it was handed to.
    std::function<void(bool)> Callback() {
        return [this](bool shown) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Both lists grow under the same lock, so entry i of one belongs to entry i of the
            // other.
            results_.push_back(shown);
            threads_.push_back(std::this_thread::get_id());
        };
    }
    // Returns a copy made under the lock, so a test can compare it while another thread is still
    // adding.
    std::vector<bool> Values() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<bool> results_;
    std::vector<std::thread::id> threads_;
};

struct StoreReviewTest : ::testing::Test {
    coretest::SdkFixture sdk;
    coretest::ScopedPlatformServicesReset services;
    std::shared_ptr<ReviewFlowStandIn> store = std::make_shared<ReviewFlowStandIn>();

    void SetUp() override {
        QuorvaneLog::GetInstance(QuorvaneLogLevel::Debug);
        // Must be in place before the first request, since the flow gets its review manager from
        // this factory.
        QuorvaneStoreReview::SetReviewManagerFactory(ReviewFlowStandIn::FactoryFor(store));
    }
    void TearDown() override {
        // Completing the held info step can start a launch that is held as well, so this repeats
        // until nothing is left. Otherwise an unfinished request could leave the running flag set
        // for the next test. The library threads are joined afterwards, while the fixture still
        // exists.
        while (store->CompleteHeld()) {
        }
        store->JoinThreads();
    }

    std::size_t RateUsLines(LogType type, const std::string& text) const {
        return sdk.console.Count(type, "<RATE-US> " + text);
    }
};

}  // namespace

TEST_F(StoreReviewTest, EachWayAFlowEndsGivesOneResultAfterTheRequestAndLogsIt) {
    struct Case {
        const char* name;
        ReviewFlowStandIn::Script script;
        bool expected;
        LogType logType;
        const char* line;
        int launches;
    };
    // The last column shows how far the flow got: 0 when it ended at the info request, 1 when a
    // launch was attempted, even if that launch failed or threw. A failure without a message must
    // be logged as "unknown".
    const Case cases[] = {
        {"success", {}, true, LogType::Log, "Google Play review flow completed", 1},
        {"request fails", {Outcome::RequestFails, "no network"}, false, LogType::Error,
         "Google Play review info request failed: no network", 0},
        {"request fails without a message", {Outcome::RequestFails, std::nullopt}, false, LogType::Error,
         "Google Play review info request failed: unknown", 0},
        {"launch fails", {Outcome::LaunchFails, "screen closed"}, false, LogType::Error,
         "Google Play review flow launch failed: screen closed", 1},
        {"request throws", {Outcome::RequestThrows, "binder died"}, false, LogType::Error,
         "Google Play review request failed: binder died", 0},
        {"launch throws", {Outcome::LaunchThrows, "activity gone"}, false, LogType::Error,
         "Google Play review flow failed: activity gone", 1},
    };
    for (const Case& c : cases) {
        sdk.console.Clear();
        const int launchesBefore = store->LaunchCalls();
        store->Push(c.script);
        Results results;

        QuorvaneStoreReview::RequestReview(results.Callback());
        // The result goes to the caller's loop, never back into the request itself.
        EXPECT_TRUE(results.Values().empty()) << c.name;
        EXPECT_FALSE(QuorvaneStoreReview::IsRequestRunning()) << c.name;
        sdk.app.RunFrames(3);

        EXPECT_EQ(results.Values(), std::vector<bool>{c.expected}) << c.name;
        EXPECT_EQ(RateUsLines(c.logType, c.line), 1u) << c.name;
        EXPECT_EQ(store->LaunchCalls() - launchesBefore, c.launches) << c.name;
    }
    // Each launch must have been given the info object that its own request produced.
    EXPECT_EQ(store->LaunchesWithForeignInfo(), 0);
}

TEST_F(StoreReviewTest, WithoutAReviewLibraryTheRequestFinishesWithFalse) {
    QuorvaneStoreReview::SetReviewManagerFactory(nullptr);
    Results results;
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    EXPECT_EQ(results.Values(), std::vector<bool>{false});
    EXPECT_EQ(RateUsLines(LogType::Error, "Google Play review request failed: no review library on this device"), 1u);

    // Here a factory exists but yields no manager. The caller must see the same false as with no
    // factory at all.
    QuorvaneStoreReview::SetReviewManagerFactory([](const std::shared_ptr<IAndroidObject>&) { return nullptr; });
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    EXPECT_EQ(results.Values(), (std::vector<bool>{false, false}));
}

TEST_F(StoreReviewTest, ASecondRequestWhileOneRunsIsRefusedAtOnceAndTheFirstStillCompletesOnce) {
    // The held script keeps the first request open at each step until the test completes it, which
    // makes the overlap certain.
    store->Push({Outcome::Success, std::nullopt, Completion::Held});
    Results first, second;

    QuorvaneStoreReview::RequestReview(first.Callback());
    QuorvaneStoreReview::RequestReview(second.Callback());
    // Checked before any frame has run: a refusal is handed back directly and does not go through
    // the loop as a finished flow does.
    EXPECT_EQ(second.Values(), std::vector<bool>{false});
    EXPECT_EQ(RateUsLines(LogType::Log, "Review request ignored, another request is already running"), 1u);
    EXPECT_EQ(store->RequestCalls(), 1);
    EXPECT_TRUE(QuorvaneStoreReview::IsRequestRunning());

    // No frame runs between these two completions, so the second can succeed only if the launch
    // was started within the first.
    ASSERT_TRUE(store->CompleteHeld());  // the review info
    ASSERT_TRUE(store->CompleteHeld());  // the review screen
    sdk.app.RunFrames(3);
    EXPECT_EQ(first.Values(), std::vector<bool>{true});
    EXPECT_EQ(second.Values(), std::vector<bool>{false});
    EXPECT_FALSE(QuorvaneStoreReview::IsRequestRunning());
}

TEST_F(StoreReviewTest, AFailedRequestAllowsANewOneWhichCanSucceed) {
    store->Push({Outcome::RequestFails, "quota"});
    Results results;
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    EXPECT_EQ(results.Values(), (std::vector<bool>{false, true}));
    EXPECT_EQ(store->RequestCalls(), 2);
    // The failed request ended before its launch, so the only launch is that of the second one.
    EXPECT_EQ(store->LaunchCalls(), 1);
}

TEST_F(StoreReviewTest, TheResultReachesTheCallersThreadExactlyOnceWhereverAndHoweverOftenTheLibraryAnswers) {
    struct Case {
        const char* name;
        ReviewFlowStandIn::Script script;
        bool expected;
    };
    const Case cases[] = {
        {"library thread", {Outcome::Success, std::nullopt, Completion::OtherThread}, true},
        {"library thread, each step reported twice", {Outcome::Success, std::nullopt, Completion::OtherThread, true},
         true},
        {"library thread, launch fails twice", {Outcome::LaunchFails, "x", Completion::OtherThread, true}, false},
        {"inline, each step reported twice", {Outcome::Success, std::nullopt, Completion::Immediate, true}, true},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        const int launchesBefore = store->LaunchCalls();
        store->Push(c.script);
        Results results;

        QuorvaneStoreReview::RequestReview(results.Callback());
        // Answers from a library thread arrive in real time, so a fixed number of frames might be
        // too few. The limit keeps a lost answer from hanging the test.
        ASSERT_TRUE(sdk.app.PumpUntil([&] { return !results.Values().empty(); }, 10.0)) << c.name;
        store->JoinThreads();
        // After the join no more reports can come from the library threads, and the extra frames
        // let a wrongly queued second result surface before the count is checked.
        sdk.app.RunFrames(5);

        EXPECT_EQ(results.Values(), std::vector<bool>{c.expected}) << c.name;
        // Comparing with a one-element list checks both the thread and that there was just one
        // delivery.
        EXPECT_EQ(results.Threads(), std::vector<std::thread::id>{mainThread}) << c.name;
        EXPECT_EQ(store->LaunchCalls() - launchesBefore, 1) << c.name;
        // The steps after the request run on the caller's thread too.
        EXPECT_EQ(store->LaunchThreads().back(), mainThread) << c.name;
        EXPECT_FALSE(QuorvaneStoreReview::IsRequestRunning()) << c.name;
    }
}

TEST_F(StoreReviewTest, AFailingResultHandlerIsLoggedAndTheNextRequestStillRuns) {
    // The handler throws inside the frame that delivers the result. The exception has to be caught
    // there, or it would escape from RunFrames and end the test.
    QuorvaneStoreReview::RequestReview([](bool) { throw std::runtime_error("handler broke"); });
    sdk.app.RunFrames(1);
    EXPECT_EQ(sdk.console.Count(LogType::Error, "handler broke"), 1u);

    Results results;
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    EXPECT_EQ(results.Values(), std::vector<bool>{true});
}

TEST_F(StoreReviewTest, TheLaunchGetsTheCurrentActivityAndTheInfoOfItsRequest) {
    auto activity = std::make_shared<platform::AndroidObjectStandIn>("CurrentActivity");
    // Set before the request, because the launch needs it. The later comparison is by pointer, so
    // an equal copy would not pass.
    QuorvaneAndroid::currentActivity = activity;
    Results results;
    QuorvaneStoreReview::RequestReview(results.Callback());
    sdk.app.RunFrames(1);
    EXPECT_EQ(results.Values(), std::vector<bool>{true});
    EXPECT_EQ(store->LastLaunchActivity(), activity);
    EXPECT_EQ(store->LaunchesWithForeignInfo(), 0);
}

TEST_F(StoreReviewTest, TheFacadesRateUsRunsThroughTheFlow) {
    // The facade queues its events into this core, whose request queue is then read back as a list
    // of event types.
    testsupport::ScopedCore scopedCore;
    QuorvaneServices::SetStoreReview(QuorvaneStoreReview::AsStoreReview());
    store->Push({Outcome::LaunchFails, "closed"});

    Quorvane::RequestRateUs(4, "settings");
    // The call itself is recorded at once. Whether the screen was shown is recorded after the
    // frame that delivers the result, so the order of the two types is fixed.
    EXPECT_EQ(coretest::QueuedTypes(scopedCore.core()), std::vector<std::string>{"RateUs_ShowCalled"});
    sdk.app.RunFrames(1);
    EXPECT_EQ(coretest::QueuedTypes(scopedCore.core()),
              (std::vector<std::string>{"RateUs_ShowCalled", "RateUs_NotShown"}));

    // No script is left, so this flow succeeds and the last recorded type changes to the shown
    // one.
    Quorvane::RequestRateUs(5, "settings");
    sdk.app.RunFrames(1);
    EXPECT_EQ(coretest::QueuedTypes(scopedCore.core()).back(), "RateUs_Shown");
}

// Outside the fixture: these need the main loop gone, or never there.
TEST(StoreReviewLoopTest, AResultForALoopThatIsGoneIsDroppedAndTheNextRequestIsAccepted) {
    testsupport::ScopedSdkReset reset;
    coretest::ScopedPlatformServicesReset services;
    auto store = std::make_shared<ReviewFlowStandIn>();
    QuorvaneStoreReview::SetReviewManagerFactory(ReviewFlowStandIn::FactoryFor(store));
    store->Push({Outcome::Success, std::nullopt, Completion::Held});
    Results results;
    {
        // The loop lives only in this block. The request is held, so it is still open when the
        // loop is destroyed and completes after that.
        engine::VirtualClock clock;
        engine::Application app(clock);
        QuorvaneStoreReview::RequestReview(results.Callback());
    }
    while (store->CompleteHeld()) {
    }
    EXPECT_TRUE(results.Values().empty());
    // Dropping the result must still clear the running flag, or every later request would be
    // refused as a second one.
    EXPECT_FALSE(QuorvaneStoreReview::IsRequestRunning());

    engine::VirtualClock clock;
    engine::Application app(clock);
    QuorvaneStoreReview::RequestReview(results.Callback());
    app.RunFrames(1);
    EXPECT_EQ(results.Values(), std::vector<bool>{true});
}

TEST(StoreReviewLoopTest, WithoutAMainLoopTheResultComesWhereTheLibraryFinishes) {
    testsupport::ScopedSdkReset reset;
    coretest::ScopedPlatformServicesReset services;
    auto store = std::make_shared<ReviewFlowStandIn>();
    QuorvaneStoreReview::SetReviewManagerFactory(ReviewFlowStandIn::FactoryFor(store));
    // A precondition of this test: a loop left over from elsewhere would take the results, and
    // they would wait for a frame that is never run here.
    ASSERT_EQ(engine::Application::Current(), nullptr);
    Results results;

    QuorvaneStoreReview::RequestReview(results.Callback());
    // With no loop to pass through, an inline answer reaches the caller before RequestReview
    // returns.
    EXPECT_EQ(results.Values(), std::vector<bool>{true});

    store->Push({Outcome::LaunchFails, "x", Completion::OtherThread});
    QuorvaneStoreReview::RequestReview(results.Callback());
    // This result is delivered on the library's thread, so joining it is what guarantees that the
    // value has arrived before the check.
    store->JoinThreads();
    EXPECT_EQ(results.Values(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(QuorvaneStoreReview::IsRequestRunning());
}
