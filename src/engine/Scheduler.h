#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Application;
class Routine;
class RoutineOwner;
class Scheduler;

// Which clock a wait runs on: scaled frame time (stops while timeScale is 0) or
// unscaled time (follows the real clock; a stall counts in full).
enum class TimeKind { Scaled, Unscaled };

struct RoutineHandle {
    std::uint32_t slot = 0;
    std::uint64_t id = 0;  // 0: no routine
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

struct InvokeHandle {
    std::uint64_t id = 0;  // 0: no call
    explicit operator bool() const { return id != 0; }
    bool operator==(const InvokeHandle&) const = default;
};

struct PollHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace detail {

// Ids and registration order share one process-wide counter, so an id of a dead
// Application can never name something of a later one.
std::uint64_t NextSchedulerId();

enum class RoutineWait : std::uint8_t { None, Timer, Poll, EndOfFrame, External };

// Book-keeping of one started routine. The scheduler owns the root coroutine frame;
// nested routines are owned by the frame that awaits them.
struct RoutineState {
    std::uint64_t id = 0;  // 0: free slot
    std::uint32_t slot = 0;
    // Bumped at every suspension and resumption; a wake-up carrying an older value is stale.
    std::uint64_t waitGeneration = 0;
    std::coroutine_handle<> root;
    std::coroutine_handle<> current;  // innermost suspended frame
    Scheduler* scheduler = nullptr;
    RoutineOwner* owner = nullptr;
    std::size_t ownerIndex = 0;
    RoutineWait wait = RoutineWait::None;
    std::uint8_t timerKind = 0;
    bool running = false;
    bool stopRequested = false;
};

// Names one particular suspension of one routine.
struct WakeKey {
    std::uint32_t slot;
    std::uint64_t id;
    std::uint64_t generation;
};

}  // namespace detail

// Base (or member) of anything that owns routines and delayed calls: the scene's
// components embed one. Disabling it stops its routines and refuses new ones;
// destroying it also cancels its delayed calls. A stopped routine's frame is destroyed
// at once (or, when it is the code running right now, at its next suspension), and it
// is never resumed again.
//
// The destructor is the backstop: an object whose routines touch its own members
// should stop them (StopAllRoutines) before those members go, as the scene does when
// it destroys a component.
class RoutineOwner {
public:
    RoutineOwner() = default;
    RoutineOwner(const RoutineOwner&) = delete;
    RoutineOwner& operator=(const RoutineOwner&) = delete;
    virtual ~RoutineOwner();

    void SetRoutinesEnabled(bool enabled);
    bool RoutinesEnabled() const { return enabled_; }
    std::size_t RoutineCount() const { return routines_.size(); }

private:
    friend class Scheduler;
    Scheduler* scheduler_ = nullptr;
    std::vector<detail::RoutineState*> routines_;
    std::vector<std::uint64_t> invokes_;
    bool enabled_ = true;
};

// Delayed calls, routines and per-frame polls of one Application (Application owns it;
// reach it through Application::GetScheduler() or the free functions below). Waits are
// kept so that a frame costs nothing for the ones that are not due: timed waits sit in
// a min-heap per clock ordered by wake time, and only the due ones are touched.
//
// Everything that becomes ready in one routine phase runs in the order it was
// registered (started or suspended), whatever its kind, so runs are reproducible.
// Every wait, even of 0 seconds, lasts at least until the next frame's routine phase.
class Scheduler {
public:
    explicit Scheduler(const Application& app);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls action once `seconds` of scaled (or unscaled) time have passed. An owned
    // call is cancelled when its owner is destroyed.
    InvokeHandle Invoke(double seconds, std::function<void()> action, TimeKind kind = TimeKind::Scaled);
    InvokeHandle Invoke(RoutineOwner& owner, double seconds, std::function<void()> action,
                        TimeKind kind = TimeKind::Scaled);
    // False when the call already ran or was cancelled.
    bool CancelInvoke(InvokeHandle handle);
    bool IsInvokePending(InvokeHandle handle) const;
    void CancelAllInvokes(RoutineOwner& owner);

    // Runs the routine at once up to its first suspension. Returns an empty handle
    // (and drops the routine) when the owner is disabled, and a handle that is no
    // longer running when the routine finished without suspending.
    RoutineHandle StartRoutine(RoutineOwner& owner, Routine routine);
    bool StopRoutine(RoutineHandle handle);
    void StopAllRoutines(RoutineOwner& owner);
    bool IsRoutineRunning(RoutineHandle handle) const;
    std::size_t RoutineCount() const { return liveRoutines_; }

    // A step called once per routine phase from the next frame on, until it returns
    // true or is cancelled. Tasks build their frame-polled waits on this.
    PollHandle AddPoll(std::function<bool()> step);
    bool CancelPoll(PollHandle handle);

    // Used by the awaiters of routines and tasks.
    void SuspendOnTimer(detail::RoutineState& routine, std::coroutine_handle<> frame, double seconds, TimeKind kind);
    void SuspendOnNextFrame(detail::RoutineState& routine, std::coroutine_handle<> frame);
    void SuspendOnEndOfFrame(detail::RoutineState& routine, std::coroutine_handle<> frame);
    detail::WakeKey SuspendOnExternal(detail::RoutineState& routine, std::coroutine_handle<> frame);
    void ResumeExternal(const detail::WakeKey& key);
    std::uint64_t AddTimer(double seconds, TimeKind kind, std::function<void()> action, RoutineOwner* owner = nullptr);
    bool CancelTimer(std::uint64_t id);

    // Driven by Application.
    void RunRoutinePhase();
    void RunEndOfFramePhase();
    // Stops every routine and lets go of every owner; the Application then destroys the
    // pending task frames and finally the scheduler.
    void Shutdown();

private:
    friend class RoutineOwner;

    struct TimerEntry {
        double due;
        std::uint64_t seq;
        std::int64_t frame;  // frame in which it was registered
        std::uint64_t key;   // routine id or timer id
        std::uint64_t generation;
        std::uint32_t slot;
        bool routine;
    };
    struct TimerLater {
        bool operator()(const TimerEntry& a, const TimerEntry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct PollEntry {
        std::uint64_t seq;
        std::int64_t frame;
        std::uint64_t key;
        std::uint64_t generation;
        std::uint32_t slot;
        bool routine;
        std::function<bool()> step;
    };
    struct CallbackTimer {
        std::function<void()> action;
        RoutineOwner* owner;
        TimeKind kind;
    };
    struct EndOfFrameEntry {
        std::uint32_t slot;
        std::uint64_t id;
        std::uint64_t generation;
    };

    detail::RoutineState* Find(std::uint32_t slot, std::uint64_t id) const;
    detail::RoutineState* FindWaiting(std::uint32_t slot, std::uint64_t id, std::uint64_t generation) const;
    bool TimerValid(const TimerEntry& entry) const;
    void Resume(detail::RoutineState& routine);
    void Stop(detail::RoutineState& routine);
    void Finish(detail::RoutineState& routine);
    void Detach(detail::RoutineState& routine);
    void Adopt(RoutineOwner& owner);
    void Suspend(detail::RoutineState& routine, std::coroutine_handle<> frame, detail::RoutineWait wait);
    void PushTimer(TimeKind kind, double seconds, std::uint64_t key, std::uint64_t generation, std::uint32_t slot,
                   bool routine);
    void PopDue(TimeKind kind, double now, std::int64_t frame);
    void Fire(const TimerEntry& entry);
    bool RunPoll(PollEntry& entry, std::int64_t frame);
    void NoteStale(TimeKind kind);

    const Application& app_;
    std::vector<std::unique_ptr<detail::RoutineState>> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t liveRoutines_ = 0;
    std::unordered_set<RoutineOwner*> owners_;

    std::vector<TimerEntry> heaps_[2];
    std::size_t stale_[2] = {0, 0};
    std::unordered_map<std::uint64_t, CallbackTimer> timers_;
    std::vector<TimerEntry> due_;
    std::vector<TimerEntry> notYet_;

    std::vector<PollEntry> polls_;
    std::vector<PollEntry> pollsAdded_;  // registered while polls_ runs
    bool pollsRunning_ = false;
    std::unordered_set<std::uint64_t> livePolls_;

    std::vector<EndOfFrameEntry> endOfFrame_;
    std::vector<EndOfFrameEntry> endOfFrameRunning_;
    bool shutDown_ = false;
};

// The same operations on Application::Current(). Without a live Application they log
// an error and return an empty handle.
RoutineHandle StartRoutine(RoutineOwner& owner, Routine routine);
bool StopRoutine(RoutineHandle handle);
void StopAllRoutines(RoutineOwner& owner);
bool IsRoutineRunning(RoutineHandle handle);
InvokeHandle Invoke(double seconds, std::function<void()> action, TimeKind kind = TimeKind::Scaled);
InvokeHandle Invoke(RoutineOwner& owner, double seconds, std::function<void()> action,
                    TimeKind kind = TimeKind::Scaled);
bool CancelInvoke(InvokeHandle handle);

}  // namespace engine
