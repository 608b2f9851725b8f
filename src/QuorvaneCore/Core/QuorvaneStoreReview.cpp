/*
 * Runs a review request as a two-step chain: RequestReview claims the single running mark and asks
 * the library for review info, OnRequestComplete launches the flow with that info, and
 * OnLaunchComplete ends it. A shared Flow carries the state along, kept alive by the listeners
 * that capture it. Both listeners go through OnListener, which moves the step to the requesting
 * loop if there is one. Success and failure alike end in Finish, which frees the mark and hands
 * over the result; Abandon frees the mark when that loop no longer takes the step.
 */
#include "QuorvaneCore/Core/QuorvaneStoreReview.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/MainThreadQueue.h"

namespace {

constexpr const char* kTag = "RATE-US";

struct Flow {
    std::uint64_t id = 0;
    std::function<void(bool)> onResult;
    // The requesting thread's loop; null when the request came from outside one.
    std::shared_ptr<engine::MainThreadQueue> context;
    std::shared_ptr<IReviewManager> manager;
    std::shared_ptr<IAndroidObject> activity;
    std::atomic<bool> requestHandled{false};
    std::atomic<bool> launchHandled{false};
    std::atomic<bool> finished{false};
};

// The id of the flow under way, 0 when none: a late finish of a forgotten flow cannot
// clear the mark of a newer one.
std::atomic<std::uint64_t> runningFlow{0};
// Not set back by ResetForTests, so ids do not repeat: if flow 3 is forgotten and flow 4 starts, a
// late finish of 3 finds 4 in runningFlow and leaves it.
std::atomic<std::uint64_t> nextFlowId{0};

QuorvaneStoreReview::ManagerFactory& Factory() {
    static QuorvaneStoreReview::ManagerFactory factory;
    return factory;
}

// A caller on another thread gets null even while an application exists, so its flow is handled on
// whichever thread the library reports on.
std::shared_ptr<engine::MainThreadQueue> CallersContext() {
    engine::Application* application = engine::Application::Current();
    if (application == nullptr || !application->Queue().IsMainThread()) return nullptr;
    return application->SharedQueue();
}

// Swallows whatever the handler throws, so that a failing caller cannot break the loop or the
// library callback it runs in.
void Deliver(const std::function<void(bool)>& onResult, bool result) {
    try {
        onResult(result);
    } catch (const std::exception& e) {
        engine::Console::Error(std::string("[QuorvaneStoreReview] The review result handler failed: ") + e.what());
    } catch (...) {
        engine::Console::Error("[QuorvaneStoreReview] The review result handler failed");
    }
}

// Ends a flow with its result. The exchange on finished lets one caller through, so a repeated
// report, or a step that fails after the flow has ended, changes nothing.
void Finish(const std::shared_ptr<Flow>& flow, bool result) {
    if (flow->finished.exchange(true)) return;
    std::uint64_t expected = flow->id;
    runningFlow.compare_exchange_strong(expected, 0);
    std::function<void(bool)> onResult = std::move(flow->onResult);
    // A moved-from std::function is in an unspecified state; clearing it makes sure the flow no
    // longer holds the caller's captures.
    flow->onResult = nullptr;
    // The library's pending listeners hold the flow; letting go of the library here
    // keeps the two from holding each other for ever.
    flow->manager = nullptr;
    if (!onResult) return;
    if (!flow->context) {
        // The running mark is already cleared here, so the handler may start another request from
        // within its callback.
        Deliver(onResult, result);
        return;
    }
    // Dropped when the caller's loop has closed: there is nowhere left to run it.
    flow->context->Post([onResult = std::move(onResult), result] { Deliver(onResult, result); });
}

// The requesting loop went away before the library answered: no result can reach the
// caller, but the next request must not be refused for ever.
void Abandon(const std::shared_ptr<Flow>& flow) {
    if (flow->finished.exchange(true)) return;
    std::uint64_t expected = flow->id;
    runningFlow.compare_exchange_strong(expected, 0);
    flow->onResult = nullptr;
    flow->manager = nullptr;
}

std::string ErrorText(const ReviewTask& task) { return task.exceptionMessage.value_or("unknown"); }

// Without this guard an exception in a step would leave runningFlow set, and later requests would
// be refused.
void RunListener(const std::shared_ptr<Flow>& flow, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Review listener failed: ") + e.what(), false);
        Finish(flow, false);
    } catch (...) {
        QuorvaneLog::LogError(kTag, "Review listener failed: unknown", false);
        Finish(flow, false);
    }
}

// A listener of the library, moved onto the requesting thread when it runs elsewhere.
void OnListener(const std::shared_ptr<Flow>& flow, std::function<void()> work) {
    // Already on the right thread, the step runs at once, possibly while the library call that
    // triggered it is still on the stack.
    if (!flow->context || flow->context->IsMainThread()) {
        RunListener(flow, work);
        return;
    }
    const bool posted = flow->context->Post([flow, work] { RunListener(flow, work); });
    if (!posted) Abandon(flow);
}

void OnLaunchComplete(const std::shared_ptr<Flow>& flow, const ReviewTask& task) {
    // The first report wins; finished is checked as well because a launch that threw has already
    // ended the flow with false.
    if (flow->launchHandled.exchange(true) || flow->finished) return;
    if (task.isSuccessful) {
        QuorvaneLog::Log(kTag, "Google Play review flow completed");
        Finish(flow, true);
    } else {
        QuorvaneLog::LogError(kTag, "Google Play review flow launch failed: " + ErrorText(task), false);
        Finish(flow, false);
    }
}

void OnRequestComplete(const std::shared_ptr<Flow>& flow, const ReviewTask& task) {
    if (flow->requestHandled.exchange(true) || flow->finished) return;
    if (!task.isSuccessful) {
        QuorvaneLog::LogError(kTag, "Google Play review info request failed: " + ErrorText(task), false);
        Finish(flow, false);
        return;
    }
    try {
        // A local owner: the launch may finish the flow, which lets go of flow->manager.
        const std::shared_ptr<IReviewManager> manager = flow->manager;
        if (!manager) throw std::runtime_error("the review library is gone");
        manager->LaunchReviewFlow(flow->activity, task.result, [flow](const ReviewTask& launched) {
            OnListener(flow, [flow, launched] { OnLaunchComplete(flow, launched); });
        });
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Google Play review flow failed: ") + e.what(), false);
        Finish(flow, false);
    }
}

class StoreReviewFlow final : public IStoreReview {
public:
    void RequestReview(std::function<void(bool shown)> onResult) override {
        QuorvaneStoreReview::RequestReview(std::move(onResult));
    }
};

}  // namespace

void QuorvaneStoreReview::SetReviewManagerFactory(ManagerFactory factory) { Factory() = std::move(factory); }

bool QuorvaneStoreReview::IsRequestRunning() { return runningFlow.load() != 0; }

void QuorvaneStoreReview::RequestReview(std::function<void(bool shown)> onResult) {
    const std::uint64_t id = nextFlowId.fetch_add(1) + 1;
    std::uint64_t idle = 0;
    // Claims the mark in one atomic step, so of two threads asking together just one goes on; the
    // other is answered here, inside its own call and not through the loop.
    if (!runningFlow.compare_exchange_strong(idle, id)) {
        QuorvaneLog::Log(kTag, "Review request ignored, another request is already running");
        if (onResult) Deliver(onResult, false);
        return;
    }
    auto flow = std::make_shared<Flow>();
    flow->id = id;
    flow->onResult = std::move(onResult);
    flow->context = CallersContext();
    flow->activity = QuorvaneAndroid::currentActivity;
    try {
        // A copy, so that a factory replaced while it runs stays alive to the end of the call.
        const ManagerFactory factory = Factory();
        if (!factory) throw std::runtime_error("no review library on this device");
        const std::shared_ptr<IReviewManager> manager = factory(flow->activity);
        if (!manager) throw std::runtime_error("no review library on this device");
        // Stored before the request goes out, since the listener may run inside RequestReviewFlow
        // and OnRequestComplete needs the manager.
        flow->manager = manager;
        manager->RequestReviewFlow([flow](const ReviewTask& task) {
            OnListener(flow, [flow, task] { OnRequestComplete(flow, task); });
        });
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Google Play review request failed: ") + e.what(), false);
        Finish(flow, false);
    }
}

std::shared_ptr<IStoreReview> QuorvaneStoreReview::AsStoreReview() { return std::make_shared<StoreReviewFlow>(); }

// A forgotten flow keeps its own handler and may still deliver its result after this.
void QuorvaneStoreReview::ResetForTests() {
    Factory() = nullptr;
    runningFlow = 0;
}
