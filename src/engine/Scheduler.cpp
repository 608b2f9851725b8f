/*
 * Runs delayed calls, per-frame polls and coroutine routines on the frame clock of one
 * Application. Timed waits go into a heap per clock and frame waits into a list; RunRoutinePhase
 * takes what is due and runs both kinds merged by registration number. A suspended routine is not
 * removed from those queues when it is stopped: its queue entry carries an id and a generation,
 * and a mismatch at wake-up makes the entry void. User code may re-enter at almost every step, so
 * state is detached or moved out before callbacks, frame destructors or action destructors run.
 */
#include "engine/Scheduler.h"

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/Guarded.h"
#include "engine/Routine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>

namespace engine {

namespace {

// Float sums of frame steps land a hair short of round numbers (ten steps of 0.1 make
// 0.9999999999999999); a wait that is due within this much is due.
constexpr double kDueSlack = 1e-9;

std::size_t KindIndex(TimeKind kind) { return kind == TimeKind::Scaled ? 0 : 1; }


// Used by the free functions that return a handle, so those log an error when no Application is
// live. The stop, cancel and query functions look the Application up themselves and quietly do
// nothing or return false.
Scheduler* CurrentScheduler(const char* caller) {
    Application* app = Application::Current();
    if (app == nullptr) {
        Console::Error(std::string(caller) + " needs a live Application");
        return nullptr;
    }
    return &app->GetScheduler();
}

}  // namespace

// The first value is 1, which keeps 0 free to mean "nothing" in handles and free slots. Relaxed
// ordering is enough because callers need distinct, growing numbers and publish no other data
// through the counter.
std::uint64_t detail::NextSchedulerId() {
    static std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// --- RoutineOwner -------------------------------------------------------------------

RoutineOwner::~RoutineOwner() {
    // The pointer is null when the owner never registered anything or when Shutdown already let go
    // of it; in both cases there is nothing to undo.
    if (scheduler_ != nullptr) {
        Scheduler& scheduler = *scheduler_;
        scheduler.StopAllRoutines(*this);
        scheduler.CancelAllInvokes(*this);
        scheduler.owners_.erase(this);
        scheduler_ = nullptr;
    }
}

// The flag changes before the routines stop, so a frame destructor that tries to start another
// routine on this owner is refused. Delayed calls of the owner stay pending; only routines are
// affected.
void RoutineOwner::SetRoutinesEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && scheduler_ != nullptr) scheduler_->StopAllRoutines(*this);
}

// --- Scheduler ----------------------------------------------------------------------

Scheduler::Scheduler(const Application& app) : app_(app) {}

// Shutdown comes first: it stops the routines and sets the flag that makes later registrations
// fail, so code run by the releases below cannot add new work.
Scheduler::~Scheduler() {
    Shutdown();
    // Held actions may own task state whose release runs more code; take them out of
    // the containers first so that code finds a consistent (empty) scheduler.
    auto timers = std::move(timers_);
    auto polls = std::move(polls_);
    auto added = std::move(pollsAdded_);
}

// Records the owner on its first registration, so that Shutdown can clear its back pointer and the
// owner's destructor knows which scheduler to clean up.
void Scheduler::Adopt(RoutineOwner& owner) {
    if (owner.scheduler_ == this) return;
    owner.scheduler_ = this;
    owners_.insert(&owner);
}

// Slots are reused, so the slot number alone proves nothing; the id must match too. Id 0 is
// rejected first because a free slot also holds 0 and would otherwise match an empty handle.
detail::RoutineState* Scheduler::Find(std::uint32_t slot, std::uint64_t id) const {
    if (id == 0 || slot >= slots_.size()) return nullptr;
    detail::RoutineState* routine = slots_[slot].get();
    return routine->id == id ? routine : nullptr;
}

// Succeeds only while the routine is still in the very suspension that the generation was taken
// from. Every queued wake-up passes through here, which is why stopping a routine need not search
// the queues.
detail::RoutineState* Scheduler::FindWaiting(std::uint32_t slot, std::uint64_t id, std::uint64_t generation) const {
    detail::RoutineState* routine = Find(slot, id);
    if (routine == nullptr || routine->waitGeneration != generation || routine->stopRequested) return nullptr;
    return routine;
}

// Delayed calls -----------------------------------------------------------------------

InvokeHandle Scheduler::Invoke(double seconds, std::function<void()> action, TimeKind kind) {
    return InvokeHandle{AddTimer(seconds, kind, std::move(action), nullptr)};
}

InvokeHandle Scheduler::Invoke(RoutineOwner& owner, double seconds, std::function<void()> action, TimeKind kind) {
    return InvokeHandle{AddTimer(seconds, kind, std::move(action), &owner)};
}

bool Scheduler::CancelInvoke(InvokeHandle handle) { return CancelTimer(handle.id); }

// Turns false just before the action runs, since Fire erases the entry first.
bool Scheduler::IsInvokePending(InvokeHandle handle) const { return timers_.count(handle.id) != 0; }

void Scheduler::CancelAllInvokes(RoutineOwner& owner) {
    if (owner.scheduler_ != this) return;
    // The list is taken out before the loop because CancelTimer edits owner.invokes_ itself and
    // would disturb the iteration.
    const std::vector<std::uint64_t> ids = std::move(owner.invokes_);
    owner.invokes_.clear();
    for (std::uint64_t id : ids) CancelTimer(id);
}

std::uint64_t Scheduler::AddTimer(double seconds, TimeKind kind, std::function<void()> action, RoutineOwner* owner) {
    // The 0 returned here becomes a handle that tests false, and nothing has been registered with
    // the owner yet.
    if (!action || shutDown_) return 0;
    const std::uint64_t id = detail::NextSchedulerId();
    timers_.emplace(id, CallbackTimer{std::move(action), owner, kind});
    if (owner != nullptr) {
        Adopt(*owner);
        owner->invokes_.push_back(id);
    }
    PushTimer(kind, seconds, id, 0, 0, false);
    return id;
}

// Removes the call from the map and from its owner's list, but leaves its heap entry behind; that
// entry counts as void because its id is no longer in timers_.
bool Scheduler::CancelTimer(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    const TimeKind kind = it->second.kind;
    if (RoutineOwner* owner = it->second.owner) {
        auto& ids = owner->invokes_;
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    }
    // Moved out before erasing: destroying the action may cancel other timers.
    std::function<void()> action = std::move(it->second.action);
    timers_.erase(it);
    // Must follow the erase: a rebuild of the heap asks TimerValid, which would still keep this
    // entry if the id were in the map.
    NoteStale(kind);
    return true;
}

void Scheduler::PushTimer(TimeKind kind, double seconds, std::uint64_t key, std::uint64_t generation,
                          std::uint32_t slot, bool routine) {
    if (!(seconds > 0)) seconds = 0;  // negative and NaN alike
    const double now = kind == TimeKind::Scaled ? app_.time() : app_.unscaledTime();
    auto& heap = heaps_[KindIndex(kind)];
    // The due time is fixed from the clock at registration: 0.5 seconds requested at 2.0 is due at
    // 2.5. The fresh sequence number breaks ties and later decides the running order, and the
    // frame number keeps the entry from firing in the frame that created it.
    heap.push_back(TimerEntry{now + seconds, detail::NextSchedulerId(), app_.frameCount(), key, generation, slot, routine});
    std::push_heap(heap.begin(), heap.end(), TimerLater{});
}

bool Scheduler::TimerValid(const TimerEntry& entry) const {
    if (entry.routine) return FindWaiting(entry.slot, entry.key, entry.generation) != nullptr;
    return timers_.count(entry.key) != 0;
}

// Call it only once the entry is already invalid. With 100 stale entries in a heap of 150 the
// rebuild happens, since 200 is not below 150; in a heap of 300 they stay until due. The count can
// run high, because an entry cancelled between PopDue and Fire has already left the heap.
void Scheduler::NoteStale(TimeKind kind) {
    const std::size_t k = KindIndex(kind);
    auto& heap = heaps_[k];
    // Cancelled entries leave the heap lazily when they come due; rebuild it only when
    // they are the majority, so a pile of long cancelled waits cannot grow it for ever.
    if (++stale_[k] < 64 || stale_[k] * 2 < heap.size()) return;
    heap.erase(std::remove_if(heap.begin(), heap.end(), [this](const TimerEntry& e) { return !TimerValid(e); }),
               heap.end());
    std::make_heap(heap.begin(), heap.end(), TimerLater{});
    stale_[k] = 0;
}

// Moves the due entries of one clock into due_, dropping void ones on the way. No user code runs
// here, so the heap cannot change during the loop.
void Scheduler::PopDue(TimeKind kind, double now, std::int64_t frame) {
    const std::size_t k = KindIndex(kind);
    auto& heap = heaps_[k];
    while (!heap.empty() && heap.front().due <= now + kDueSlack) {
        std::pop_heap(heap.begin(), heap.end(), TimerLater{});
        TimerEntry entry = heap.back();
        heap.pop_back();
        if (!TimerValid(entry)) {
            if (stale_[k] > 0) --stale_[k];
            continue;
        }
        if (entry.frame >= frame) {
            // Set aside rather than pushed straight back: the entry is still due, so it would
            // return to the top and the loop would never end.
            notYet_.push_back(entry);  // registered this frame: waits for the next one
        } else {
            due_.push_back(entry);
        }
    }
    for (const TimerEntry& entry : notYet_) {
        heap.push_back(entry);
        std::push_heap(heap.begin(), heap.end(), TimerLater{});
    }
    notYet_.clear();
}

void Scheduler::Fire(const TimerEntry& entry) {
    if (entry.routine) {
        // Checked again although PopDue did so, because something that ran earlier in the same
        // phase may have stopped the routine.
        if (detail::RoutineState* routine = FindWaiting(entry.slot, entry.key, entry.generation)) Resume(*routine);
        return;
    }
    auto it = timers_.find(entry.key);
    if (it == timers_.end()) return;  // cancelled by something that ran earlier this phase
    // The action leaves the map and the owner's list before it runs. It can then cancel its own
    // handle (which returns false), register new calls or destroy its owner without touching an
    // entry in use.
    std::function<void()> action = std::move(it->second.action);
    if (RoutineOwner* owner = it->second.owner) {
        auto& ids = owner->invokes_;
        ids.erase(std::remove(ids.begin(), ids.end(), entry.key), ids.end());
    }
    timers_.erase(it);
    Guarded("a delayed call", action);
}

// Polls -------------------------------------------------------------------------------

PollHandle Scheduler::AddPoll(std::function<bool()> step) {
    if (!step || shutDown_) return {};
    const std::uint64_t id = detail::NextSchedulerId();
    // This set, not the entry, says whether the poll is alive; CancelPoll only erases the id here.
    livePolls_.insert(id);
    PollEntry entry{id, app_.frameCount(), id, 0, 0, false, std::move(step)};
    (pollsRunning_ ? pollsAdded_ : polls_).push_back(std::move(entry));
    return PollHandle{id};
}

bool Scheduler::CancelPoll(PollHandle handle) {
    // The entry (and its step, which may be the caller) goes at the next pass.
    return livePolls_.erase(handle.id) != 0;
}

// Returns whether the entry stays in the list. An entry from the current frame is kept untouched
// until the next one.
bool Scheduler::RunPoll(PollEntry& entry, std::int64_t frame) {
    if (entry.routine) {
        detail::RoutineState* routine = FindWaiting(entry.slot, entry.key, entry.generation);
        if (routine == nullptr) return false;
        if (entry.frame >= frame) return true;
        Resume(*routine);
        // The entry served one suspension only. If the routine waits for another frame, it has
        // registered a new entry by now.
        return false;
    }
    if (livePolls_.count(entry.key) == 0) return false;
    if (entry.frame >= frame) return true;
    // Starts as true so that a step which yields no result, for instance by throwing inside
    // Guarded, is dropped instead of being called again each frame.
    bool done = true;
    Guarded("a frame poll", [&] { done = entry.step(); });
    if (done) livePolls_.erase(entry.key);
    return !done;
}

// Routines ----------------------------------------------------------------------------

RoutineHandle Scheduler::StartRoutine(RoutineOwner& owner, Routine routine) {
    Routine::Handle frame = routine.Release();
    if (!frame) return {};
    if (!owner.enabled_ || shutDown_) {
        Console::Warning("StartRoutine: the owner is disabled; the routine does not run");
        // Release handed the frame over to this function, so it has to be destroyed here.
        frame.destroy();
        return {};
    }
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(std::make_unique<detail::RoutineState>());
    }
    // The reference stays valid even if nested starts grow slots_, because the vector holds
    // pointers to separately allocated states.
    detail::RoutineState& state = *slots_[slot];
    state = detail::RoutineState{};
    state.id = detail::NextSchedulerId();
    state.slot = slot;
    state.root = frame;
    state.current = frame;
    state.scheduler = this;
    state.owner = &owner;
    Adopt(owner);
    // Remembers the position in the owner's list, which lets Detach remove the routine without a
    // search.
    state.ownerIndex = owner.routines_.size();
    owner.routines_.push_back(&state);
    ++liveRoutines_;
    frame.promise().routine = &state;

    // Taken before Resume, since a routine that finishes at once has its state cleared and its
    // slot possibly reused by the time Resume returns.
    const RoutineHandle handle{slot, state.id};
    Resume(state);
    return handle;
}

// A routine may stop itself: the call returns true, the code runs on to its next suspension, and a
// second call returns false.
bool Scheduler::StopRoutine(RoutineHandle handle) {
    detail::RoutineState* routine = Find(handle.slot, handle.id);
    if (routine == nullptr || routine->stopRequested) return false;
    Stop(*routine);
    return true;
}

void Scheduler::StopAllRoutines(RoutineOwner& owner) {
    if (owner.scheduler_ != this) return;
    // Stop detaches, so the list shrinks from the back; a destructor run by a stopped
    // frame that starts another routine on this owner gets it stopped too.
    while (!owner.routines_.empty()) Stop(*owner.routines_.back());
}

bool Scheduler::IsRoutineRunning(RoutineHandle handle) const {
    const detail::RoutineState* routine = Find(handle.slot, handle.id);
    return routine != nullptr && !routine->stopRequested;
}

// Removal by swapping with the last element: detaching A from [A, B, C] gives [C, B], with C's
// index set to 0. Order in the list is therefore not start order. Clearing the owner makes the
// second call, from Finish after Stop, do nothing.
void Scheduler::Detach(detail::RoutineState& routine) {
    RoutineOwner* owner = routine.owner;
    if (owner == nullptr) return;
    auto& list = owner->routines_;
    detail::RoutineState* last = list.back();
    list[routine.ownerIndex] = last;
    last->ownerIndex = routine.ownerIndex;
    list.pop_back();
    routine.owner = nullptr;
}

void Scheduler::Stop(detail::RoutineState& routine) {
    Detach(routine);
    routine.stopRequested = true;
    // Voids whatever timer, poll or external key still points at the current suspension.
    ++routine.waitGeneration;
    // A routine that is executing right now (it stopped itself, or something it called
    // did) cannot lose its frame under its feet: Resume finishes it when it suspends.
    if (!routine.running) Finish(routine);
}

void Scheduler::Finish(detail::RoutineState& routine) {
    Detach(routine);
    // A routine that ends while waiting on a timer leaves its entry in the heap, so it is counted
    // as stale. After a normal end the wait is None, because Resume cleared it.
    if (routine.wait == detail::RoutineWait::Timer) NoteStale(static_cast<TimeKind>(routine.timerKind));
    const std::coroutine_handle<> root = routine.root;
    const std::uint64_t id = routine.id;
    const std::uint32_t slot = routine.slot;
    std::exception_ptr failure;
    // The exception lives in the promise, which root.destroy() frees, so it is copied out first.
    // From here on only local copies are used, as the state may soon belong to a new routine.
    if (root.done()) failure = Routine::Handle::from_address(root.address()).promise().exception;
    // Free the slot before destroying: the frame's destructors may start routines.
    routine = detail::RoutineState{};
    routine.slot = slot;
    freeSlots_.push_back(slot);
    --liveRoutines_;
    root.destroy();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Console::Error("Exception in routine " + std::to_string(id) + ": " + e.what());
        } catch (...) {
            Console::Error("Exception in routine " + std::to_string(id) + ": unknown exception");
        }
    }
}

// Each resumption and each suspension raises the generation. A new routine goes 0, 1 on resume, 2
// on its first wait; its timer entry carries 2, and stopping or waking it makes that 3, so the
// entry can match only once.
void Scheduler::Resume(detail::RoutineState& routine) {
    routine.wait = detail::RoutineWait::None;
    ++routine.waitGeneration;
    // While this is set, Stop only marks the routine. That keeps the state and the frame alive
    // until resume() returns and the check below finishes it.
    routine.running = true;
    // Continues the innermost waiting frame, which may be a nested routine, whereas completion is
    // judged by the root.
    routine.current.resume();
    routine.running = false;
    if (routine.stopRequested || routine.root.done()) Finish(routine);
}

void Scheduler::Suspend(detail::RoutineState& routine, std::coroutine_handle<> frame, detail::RoutineWait wait) {
    routine.current = frame;
    routine.wait = wait;
    ++routine.waitGeneration;
}

void Scheduler::SuspendOnTimer(detail::RoutineState& routine, std::coroutine_handle<> frame, double seconds,
                               TimeKind kind) {
    Suspend(routine, frame, detail::RoutineWait::Timer);
    // Kept so that Finish can tell which clock's heap holds the abandoned entry.
    routine.timerKind = static_cast<std::uint8_t>(kind);
    // Has to come after Suspend, because the entry must carry the generation that Suspend has just
    // set.
    PushTimer(kind, seconds, routine.id, routine.waitGeneration, routine.slot, true);
}

void Scheduler::SuspendOnNextFrame(detail::RoutineState& routine, std::coroutine_handle<> frame) {
    Suspend(routine, frame, detail::RoutineWait::Poll);
    PollEntry entry{detail::NextSchedulerId(), app_.frameCount(), routine.id, routine.waitGeneration, routine.slot,
                    true, {}};
    (pollsRunning_ ? pollsAdded_ : polls_).push_back(std::move(entry));
}

void Scheduler::SuspendOnEndOfFrame(detail::RoutineState& routine, std::coroutine_handle<> frame) {
    Suspend(routine, frame, detail::RoutineWait::EndOfFrame);
    endOfFrame_.push_back(EndOfFrameEntry{routine.slot, routine.id, routine.waitGeneration});
}

detail::WakeKey Scheduler::SuspendOnExternal(detail::RoutineState& routine, std::coroutine_handle<> frame) {
    Suspend(routine, frame, detail::RoutineWait::External);
    return detail::WakeKey{routine.slot, routine.id, routine.waitGeneration};
}

// A key whose suspension has already ended is ignored, so waking twice or waking a stopped routine
// has no effect.
void Scheduler::ResumeExternal(const detail::WakeKey& key) {
    if (detail::RoutineState* routine = FindWaiting(key.slot, key.id, key.generation)) Resume(*routine);
}

// Frame phases ------------------------------------------------------------------------

void Scheduler::RunRoutinePhase() {
    const std::int64_t frame = app_.frameCount();
    PopDue(TimeKind::Scaled, app_.time(), frame);
    PopDue(TimeKind::Unscaled, app_.unscaledTime(), frame);
    std::vector<TimerEntry> due;
    due.swap(due_);
    // Running order is registration order, not due order: if a 5 second wait numbered 10 and a 1
    // second wait numbered 12 are both due, number 10 runs first.
    std::sort(due.begin(), due.end(), [](const TimerEntry& a, const TimerEntry& b) { return a.seq < b.seq; });

    // polls_ is in registration order already; walk it merged with the due timers.
    pollsRunning_ = true;
    // The size is fixed for the pass, as new polls go to pollsAdded_ while the flag is set. This
    // also keeps the reference that RunPoll holds from being invalidated by growth.
    const std::size_t count = polls_.size();
    std::size_t kept = 0;
    std::size_t p = 0;
    std::size_t d = 0;
    while (p < count || d < due.size()) {
        if (d >= due.size() || (p < count && polls_[p].seq < due[d].seq)) {
            if (RunPoll(polls_[p], frame)) {
                // Closes the gaps left by finished polls while keeping their order. The test
                // avoids moving an entry onto itself, which could lose its step function.
                if (kept != p) polls_[kept] = std::move(polls_[p]);
                ++kept;
            }
            ++p;
        } else {
            Fire(due[d]);
            ++d;
        }
    }
    polls_.erase(polls_.begin() + static_cast<std::ptrdiff_t>(kept), polls_.end());
    pollsRunning_ = false;
    // These were numbered later than anything kept, so appending them preserves the sorted order
    // that the merge relies on.
    for (auto& entry : pollsAdded_) polls_.push_back(std::move(entry));
    pollsAdded_.clear();
    due.clear();
    if (due_.empty()) due_.swap(due);  // keep the capacity
}

void Scheduler::RunEndOfFramePhase() {
    endOfFrameRunning_.clear();
    // The swap lets a routine wait for the end of frame again while this loop runs: its new entry
    // lands in the other list and is served by the next call. There is no frame check here, so a
    // wait begun earlier in the same frame ends now.
    endOfFrameRunning_.swap(endOfFrame_);
    for (const EndOfFrameEntry& entry : endOfFrameRunning_) {
        if (detail::RoutineState* routine = FindWaiting(entry.slot, entry.id, entry.generation)) Resume(*routine);
    }
    endOfFrameRunning_.clear();
}

void Scheduler::Shutdown() {
    if (shutDown_) return;
    // Set before anything is stopped, so frame destructors cannot start routines, timers or polls
    // during the loop below.
    shutDown_ = true;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        detail::RoutineState& routine = *slots_[i];
        if (routine.id != 0 && !routine.stopRequested) Stop(routine);
    }
    for (RoutineOwner* owner : owners_) {
        // Owners may outlive the scheduler; with the pointer cleared, their destructors do not
        // reach back into it.
        owner->scheduler_ = nullptr;
        owner->routines_.clear();
        owner->invokes_.clear();
    }
    owners_.clear();
}

// --- Free functions -------------------------------------------------------------------

RoutineHandle StartRoutine(RoutineOwner& owner, Routine routine) {
    Scheduler* scheduler = CurrentScheduler("StartRoutine");
    return scheduler ? scheduler->StartRoutine(owner, std::move(routine)) : RoutineHandle{};
}

bool StopRoutine(RoutineHandle handle) {
    Application* app = Application::Current();
    return app != nullptr && app->GetScheduler().StopRoutine(handle);
}

void StopAllRoutines(RoutineOwner& owner) {
    if (Application* app = Application::Current()) app->GetScheduler().StopAllRoutines(owner);
}

bool IsRoutineRunning(RoutineHandle handle) {
    Application* app = Application::Current();
    return app != nullptr && app->GetScheduler().IsRoutineRunning(handle);
}

InvokeHandle Invoke(double seconds, std::function<void()> action, TimeKind kind) {
    Scheduler* scheduler = CurrentScheduler("Invoke");
    return scheduler ? scheduler->Invoke(seconds, std::move(action), kind) : InvokeHandle{};
}

InvokeHandle Invoke(RoutineOwner& owner, double seconds, std::function<void()> action, TimeKind kind) {
    Scheduler* scheduler = CurrentScheduler("Invoke");
    return scheduler ? scheduler->Invoke(owner, seconds, std::move(action), kind) : InvokeHandle{};
}

// False covers three cases alike: no live Application, a call that already ran, and one that was
// cancelled before.
bool CancelInvoke(InvokeHandle handle) {
    Application* app = Application::Current();
    return app != nullptr && app->GetScheduler().CancelInvoke(handle);
}

}  // namespace engine
