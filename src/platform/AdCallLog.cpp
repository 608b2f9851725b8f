/*
 * Keeps a numbered, mutex-guarded list of ad calls and callbacks, and hands delayed callbacks to
 * the main-thread queue. Both recording paths store the entry first through Append and then
 * announce the numbered copy, directly for the main thread and by a posted task for a worker.
 * Readers get copies made under the lock, so a result doesn't change while new entries arrive.
 */
#include "platform/AdCallLog.h"

#include <utility>

#include "engine/Application.h"
#include "engine/MainThreadQueue.h"
#include "engine/Scheduler.h"

namespace platform {

engine::StaticEvent<const AdLogEntry&>& AdCallLog::OnEvent() {
    static engine::StaticEvent<const AdLogEntry&> event;
    return event;
}

AdLogEntry AdCallLog::Append(AdLogEntry entry) {
    std::lock_guard lock(mutex_);
    // Numbering and storing share one lock, so the list's order is also the order of the sequence
    // numbers.
    entry.sequence = next_++;
    entries_.push_back(entry);
    return entry;
}

AdLogEntry AdCallLog::Record(bool isCallback, RecordedCall call, std::string trace) {
    const AdLogEntry kept =
        Append(AdLogEntry{0, AdDelivery::Now(), AdLogEntry::Thread::Main, isCallback, std::move(call), std::move(trace)});
    // Raised after Append has released the mutex, which isn't recursive, so a listener may read or
    // extend the log itself.
    OnEvent().Raise(kept);
    return kept;
}

void AdCallLog::RecordFromWorker(double time, bool isCallback, RecordedCall call, std::string trace,
                                 const std::shared_ptr<engine::MainThreadQueue>& queue) {
    const AdLogEntry kept =
        Append(AdLogEntry{0, time, AdLogEntry::Thread::Worker, isCallback, std::move(call), std::move(trace)});
    // The task carries its own copy of the entry and needs no access to the log. With a null queue
    // the entry is kept but not announced.
    if (queue) queue->Post([kept] { OnEvent().Raise(kept); });
}

std::vector<AdLogEntry> AdCallLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<AdLogEntry> AdCallLog::EntriesOf(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<AdLogEntry> out;
    for (const AdLogEntry& entry : entries_) {
        if (entry.call.method == method) out.push_back(entry);
    }
    return out;
}

std::vector<RecordedCall> AdCallLog::Calls() const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> out;
    out.reserve(entries_.size());
    for (const AdLogEntry& entry : entries_) out.push_back(entry.call);
    return out;
}

void AdCallLog::Clear() {
    std::lock_guard lock(mutex_);
    // Numbering goes on across a clear: after entries 1 to 3, the next one is 4.
    entries_.clear();
}

void AdDelivery::After(double seconds, std::function<void()> action) {
    engine::Application* app = engine::Application::Current();
    if (app == nullptr || !action) return;
    std::shared_ptr<engine::MainThreadQueue> queue = app->SharedQueue();
    // The weak pointer is tested when the action is due, not when it is scheduled, so an owner
    // destroyed in between silences it.
    auto guarded = [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
        if (!alive.expired()) action();
    };
    if (seconds <= 0) {
        queue->Post(std::move(guarded));
        return;
    }
    // The timer merely posts, so a delayed action also runs from a queue drain and not inside the
    // scheduler.
    app->GetScheduler().AddTimer(seconds, engine::TimeKind::Unscaled,
                                 [queue, guarded = std::move(guarded)] { queue->Post(guarded); });
}

double AdDelivery::Now() {
    const engine::Application* app = engine::Application::Current();
    return app != nullptr ? app->realtimeSinceStartup() : 0.0;
}

}  // namespace platform
