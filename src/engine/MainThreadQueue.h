#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// The one door from other threads into the main loop. I/O threads and SDK callbacks
// post actions here; the main loop drains them at the start of every frame, in the
// order they were posted. An action posted while the queue is being drained runs in
// the next frame, so a chain of re-posting actions can never stall a frame.
//
// Threads that outlive a frame should hold the queue by the shared_ptr the
// Application hands out: once the Application is gone the queue is closed and a late
// Post is dropped instead of touching freed memory.
class MainThreadQueue {
public:
    // The constructing thread is taken to be the main thread.
    MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. Returns false (and drops the action) when the queue is closed or the
    // action is empty.
    bool Post(std::function<void()> action);

    // Main thread. Runs every action posted before the call and returns how many ran.
    // An action that throws is logged through Console::Error; the rest still run.
    std::size_t Drain();

    // Any thread.
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
    std::size_t PendingCount() const;

    // Drops the pending actions and refuses later ones.
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    bool closed_ = false;
    const std::thread::id mainThread_;
};

}  // namespace engine
