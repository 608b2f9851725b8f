/*
 * Carries closures from posting threads to the thread that drains them, with one mutex guarding
 * both the pending list and the closed flag. Actions run and are destroyed outside that lock, so
 * they may call back into the queue.
 */
#include "engine/MainThreadQueue.h"

#include "engine/Console.h"

#include <exception>
#include <string>

namespace engine {

MainThreadQueue::MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

bool MainThreadQueue::Post(std::function<void()> action) {
    if (!action) return false;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            pending_.push_back(std::move(action));
            return true;
        }
    }
    // Destroyed outside the lock: its captures may post or close in turn.
    action = nullptr;
    return false;
}

std::size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return 0;
        // Running the actions in place would not work: one that posts would deadlock on the held
        // mutex or, without it, grow the vector under the loop.
        batch.swap(pending_);
    }
    for (auto& action : batch) {
        try {
            action();
        } catch (const std::exception& e) {
            Console::Error(std::string("Exception in a main-thread action: ") + e.what());
        } catch (...) {
            Console::Error("Exception in a main-thread action: unknown exception");
        }
    }
    // Actions that threw are counted too.
    return batch.size();
}

std::size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void MainThreadQueue::Close() {
    // Declared outside the locked block so that the dropped captures are destroyed after the mutex
    // is released.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(pending_);
    }
}

bool MainThreadQueue::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace engine
