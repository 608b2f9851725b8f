/*
 * Plays the request and launch steps of a review flow from queued scripts. A request takes the
 * next script and keeps it as current_; the launch that follows reads that copy, so one script
 * governs both steps. Each step settles its counters and outcome under mutex_, then passes the
 * listener to Complete, which runs it in the call, queues it for CompleteHeld or gives it a
 * thread. Listeners run with the mutex released, so they may call back into this object.
 */
#include "platform/ReviewFlowStandIn.h"

#include <stdexcept>
#include <utility>

namespace platform {

ReviewFlowStandIn::~ReviewFlowStandIn() { JoinThreads(); }

ReviewFlowStandIn::Factory ReviewFlowStandIn::FactoryFor(std::shared_ptr<ReviewFlowStandIn> standIn) {
    return [standIn](const std::shared_ptr<IAndroidObject>&) -> std::shared_ptr<IReviewManager> { return standIn; };
}

void ReviewFlowStandIn::Push(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.push_back(std::move(script));
}

bool ReviewFlowStandIn::CompleteHeld() {
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_.empty()) return false;
        work = std::move(held_.front());
        held_.pop_front();
    }
    // Run after the lock is released: a listener that starts the next step locks mutex_ again, and
    // std::mutex is not recursive.
    work();
    return true;
}

std::size_t ReviewFlowStandIn::HeldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

void ReviewFlowStandIn::JoinThreads() {
    // A listener thread may start the next step, and with it another thread.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Swapped out so that the joins happen without the lock; a listener waiting for mutex_
            // could otherwise never end. The loop repeats until a pass finds no new thread.
            threads.swap(threads_);
        }
        if (threads.empty()) return;
        for (std::thread& thread : threads) {
            // The last owner may let go of the stand-in from one of its own listener threads.
            if (thread.get_id() == std::this_thread::get_id()) {
                // A thread cannot join itself: join() would throw std::system_error, which ends
                // the program when it leaves the destructor.
                thread.detach();
            } else if (thread.joinable()) {
                thread.join();
            }
        }
    }
}

int ReviewFlowStandIn::RequestCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestCalls_;
}

int ReviewFlowStandIn::LaunchCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return launchCalls_;
}

int ReviewFlowStandIn::LaunchesWithForeignInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreignInfo_;
}

std::shared_ptr<IAndroidObject> ReviewFlowStandIn::LastLaunchActivity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastActivity_;
}

std::vector<std::thread::id> ReviewFlowStandIn::LaunchThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return launchThreads_;
}

void ReviewFlowStandIn::RequestReviewFlow(OnComplete onComplete) {
    Script script;
    ReviewTask task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requestCalls_;
        if (!scripts_.empty()) {
            script = std::move(scripts_.front());
            scripts_.pop_front();
        }
        // Stored before a possible throw, so a throwing request still uses up its script and
        // counts as a call. With no script queued the defaults apply: success, completed inside
        // the call.
        current_ = script;
        if (script.outcome == Outcome::RequestThrows) {
            throw std::runtime_error(script.errorMessage.value_or("review request threw"));
        }
        if (script.outcome == Outcome::RequestFails) {
            task.exceptionMessage = script.errorMessage;
        } else {
            task.isSuccessful = true;
            // A new object per successful request, numbered from 1. A failed request leaves
            // lastInfo_ at the previous one.
            task.result = std::make_shared<const std::string>("standin-review-info-" + std::to_string(++infoCount_));
            lastInfo_ = task.result;
        }
    }
    Complete(script, std::move(onComplete), std::move(task));
}

void ReviewFlowStandIn::LaunchReviewFlow(const std::shared_ptr<IAndroidObject>& activity,
                                         std::shared_ptr<const void> reviewInfo, OnComplete onComplete) {
    Script script;
    ReviewTask task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++launchCalls_;
        lastActivity_ = activity;
        launchThreads_.push_back(std::this_thread::get_id());
        // shared_ptr equality compares addresses, so an equal text in another object counts as
        // foreign, and so does null.
        if (!reviewInfo || reviewInfo != lastInfo_) ++foreignInfo_;
        script = current_;
        if (script.outcome == Outcome::LaunchThrows) {
            throw std::runtime_error(script.errorMessage.value_or("review launch threw"));
        }
        if (script.outcome == Outcome::LaunchFails) {
            task.exceptionMessage = script.errorMessage;
        } else {
            task.isSuccessful = true;
        }
    }
    Complete(script, std::move(onComplete), std::move(task));
}

void ReviewFlowStandIn::Complete(const Script& script, OnComplete onComplete, ReviewTask task) {
    // The closure owns its listener, task and flag, because the caller's script is gone by the
    // time held or threaded work runs.
    std::function<void()> work = [onComplete = std::move(onComplete), task = std::move(task),
                                  twice = script.completeTwice] {
        if (!onComplete) return;
        onComplete(task);
        if (twice) onComplete(task);
    };
    switch (script.completion) {
        case Completion::Immediate:
            work();
            return;
        case Completion::Held: {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.push_back(std::move(work));
            return;
        }
        case Completion::OtherThread: {
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.emplace_back(std::move(work));
            return;
        }
    }
}

}  // namespace platform
