#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/StaticEvent.h"
#include "platform/RecordedCall.h"

namespace engine {
class MainThreadQueue;
}

namespace platform {

// One call into the simulated ad network, or one callback out of it.
struct AdLogEntry {
    enum class Thread { Main, Worker };

    std::uint64_t sequence = 0;  // 1, 2, ... in the order things happened
    double time = 0;             // engine time (unscaled seconds since start-up)
    Thread thread = Thread::Main;
    bool isCallback = false;
    RecordedCall call;  // the operation or callback and its arguments
    std::string trace;  // the line a trace prints, e.g. "rewarded loaded unit u network n eCPM 12.40"

    bool operator==(const AdLogEntry&) const = default;
};

// The ordered record of the simulated SDKs, which the mediation and the header-bidding stand-ins share so one
// sequence orders both. Appending takes a lock, since revenue may be reported from a worker thread.
class AdCallLog {
public:
    // Every entry of every log, for traces: raised on the main thread, at once for main-thread entries and at the next
    // drain of the main-thread queue for a worker's.
    static engine::StaticEvent<const AdLogEntry&>& OnEvent();

    // Numbers the entry and keeps it; returns it as kept.
    AdLogEntry Append(AdLogEntry entry);
    // A main-thread entry at the running Application's time, raised on OnEvent at once.
    AdLogEntry Record(bool isCallback, RecordedCall call, std::string trace);
    // A worker thread's entry at the given engine time; OnEvent hears of it through the main-thread queue.
    void RecordFromWorker(double time, bool isCallback, RecordedCall call, std::string trace,
                          const std::shared_ptr<engine::MainThreadQueue>& queue);
    std::vector<AdLogEntry> Entries() const;
    // The entries of one operation or callback, in order.
    std::vector<AdLogEntry> EntriesOf(const std::string& method) const;
    // Only the calls and callbacks, for whole-sequence comparisons.
    std::vector<RecordedCall> Calls() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<AdLogEntry> entries_;
    std::uint64_t next_ = 1;
};

// Hands the simulated SDKs' callbacks to the running Application's main-thread queue, at once or after a time on the
// unscaled engine clock, and drops them once its owner is gone, so a late timer never reaches a destroyed stand-in.
// Without a running Application nothing is delivered. Main thread only.
class AdDelivery {
public:
    // Runs the action at the first drain of the queue after that many seconds (the next drain for 0 or less).
    void After(double seconds, std::function<void()> action);
    static double Now();

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
