#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuorvaneCore/Core/Interfaces/IReviewManager.h"

namespace platform {

// This machine has no store: the stand-in plays the store's review library from a
// script. Each flow takes the next script (a plain success once they run out), which
// decides how the request and launch steps end and where their listeners run: inside
// the call, when the test releases them, or on a thread of the stand-in's own, as the
// real library may do. Any thread may call it.
class ReviewFlowStandIn final : public IReviewManager {
public:
    enum class Outcome { Success, RequestFails, LaunchFails, RequestThrows, LaunchThrows };
    enum class Completion { Immediate, Held, OtherThread };

    struct Script {
        Outcome outcome = Outcome::Success;
        // The failure's message; nullopt fails without one.
        std::optional<std::string> errorMessage = std::string("standin review failure");
        Completion completion = Completion::Immediate;
        // A faulty library that reports every step twice.
        bool completeTwice = false;
    };

    using Factory = std::function<std::shared_ptr<IReviewManager>(const std::shared_ptr<IAndroidObject>& activity)>;

    ReviewFlowStandIn() = default;
    ~ReviewFlowStandIn() override;
    ReviewFlowStandIn(const ReviewFlowStandIn&) = delete;
    ReviewFlowStandIn& operator=(const ReviewFlowStandIn&) = delete;

    // A review-manager factory that always hands out this stand-in.
    static Factory FactoryFor(std::shared_ptr<ReviewFlowStandIn> standIn);

    void Push(Script script);
    // Runs the oldest held listener on the calling thread; false when none is held.
    bool CompleteHeld();
    std::size_t HeldCount() const;
    // Waits for every listener thread, those that listeners start included.
    void JoinThreads();

    int RequestCalls() const;
    int LaunchCalls() const;
    // Launches that were not handed the review info of the latest request.
    int LaunchesWithForeignInfo() const;
    std::shared_ptr<IAndroidObject> LastLaunchActivity() const;
    // The thread each launch was called on, in order.
    std::vector<std::thread::id> LaunchThreads() const;

    void RequestReviewFlow(OnComplete onComplete) override;
    void LaunchReviewFlow(const std::shared_ptr<IAndroidObject>& activity, std::shared_ptr<const void> reviewInfo,
                          OnComplete onComplete) override;

private:
    // Delivers the task as the script says; called without the lock held.
    void Complete(const Script& script, OnComplete onComplete, ReviewTask task);

    mutable std::mutex mutex_;
    std::deque<Script> scripts_;
    Script current_;
    std::deque<std::function<void()>> held_;
    std::vector<std::thread> threads_;
    int requestCalls_ = 0;
    int launchCalls_ = 0;
    int foreignInfo_ = 0;
    int infoCount_ = 0;
    std::shared_ptr<const void> lastInfo_;
    std::shared_ptr<IAndroidObject> lastActivity_;
    std::vector<std::thread::id> launchThreads_;
};

}  // namespace platform
