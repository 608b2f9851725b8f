/*
 * Implements cancellation as one shared state that sources and tokens own together and
 * registrations point to weakly. Cancel sets an atomic flag once, then runs the callbacks directly
 * or posts them to the main thread's queue. Timed cancellation goes through the scheduler and ends
 * in the same Cancel. A linked source registers a callback with each parent that cancels it in
 * turn.
 */
#include "engine/CancellationToken.h"

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/MainThreadQueue.h"
#include "engine/Scheduler.h"

#include <atomic>
#include <map>
#include <string>

namespace engine {
namespace detail {

// Inherits enable_shared_from_this so that a posted callback run can hold the state alive until
// the queue gets to it.
class CancelState : public std::enable_shared_from_this<CancelState> {
public:
    // The queue is bound once, at creation. A state made with no Application current stays unbound
    // and runs its callbacks on whichever thread cancels it.
    CancelState() {
        if (Application* app = Application::Current()) {
            queue_ = app->SharedQueue();
            queueBound_ = true;
        }
    }

    bool Requested() const noexcept { return requested_.load(std::memory_order_acquire); }

    void Cancel() {
        // The exchange lets exactly one caller past, even when several threads cancel together, so
        // the callbacks are started once.
        if (requested_.exchange(true, std::memory_order_acq_rel)) return;
        if (!queueBound_) {
            RunCallbacks();
            return;
        }
        std::shared_ptr<MainThreadQueue> queue = queue_.lock();
        // The queue this state was bound to is gone: the flag stays set, but no callbacks run.
        if (!queue) return;
        if (queue->IsMainThread()) {
            RunCallbacks();
        } else {
            queue->Post([self = shared_from_this()] { self->RunCallbacks(); });
        }
    }

    std::uint64_t Add(std::function<void()> callback) {
        // Ids start at 1, leaving 0 to mean "no registration". Rising ids also make the map
        // iterate in registration order.
        const std::uint64_t id = ++lastId_;
        callbacks_.emplace(id, std::move(callback));
        return id;
    }
    bool Remove(std::uint64_t id) { return callbacks_.erase(id) != 0; }

    // The pending CancelAfter timer, or 0 when none was set.
    std::uint64_t afterTimer = 0;
    // Registrations a linked source holds on its parents; they unregister when this state is
    // destroyed.
    std::vector<CancellationTokenRegistration> links;

private:
    void RunCallbacks() {
        // A callback may unregister others (or itself) on the way.
        while (!callbacks_.empty()) {
            // Each callback is taken out of the map before it runs and the first entry is looked
            // up again each time, so no iterator is held across a call that may change the map. A
            // callback that unregisters itself finds its entry already gone and gets false.
            auto first = callbacks_.begin();
            std::function<void()> callback = std::move(first->second);
            callbacks_.erase(first);
            Invoke(callback);
        }
    }

public:
    // Exceptions stop here, so one failing callback does not keep the later ones from running.
    static void Invoke(const std::function<void()>& callback) {
        try {
            callback();
        } catch (const std::exception& e) {
            Console::Error(std::string("Exception in a cancellation callback: ") + e.what());
        } catch (...) {
            Console::Error("Exception in a cancellation callback: unknown exception");
        }
    }

private:
    std::atomic<bool> requested_{false};
    std::map<std::uint64_t, std::function<void()>> callbacks_;  // main thread; ordered by registration
    std::uint64_t lastId_ = 0;
    std::weak_ptr<MainThreadQueue> queue_;
    bool queueBound_ = false;
};

}  // namespace detail

// --- registration ---------------------------------------------------------------------

CancellationTokenRegistration::CancellationTokenRegistration(CancellationTokenRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationTokenRegistration& CancellationTokenRegistration::operator=(
    CancellationTokenRegistration&& other) noexcept {
    if (this != &other) {
        // The callback held so far is dropped before the new one is taken over; the self-check
        // above keeps a self-move from unregistering itself.
        Unregister();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationTokenRegistration::~CancellationTokenRegistration() { Unregister(); }

bool CancellationTokenRegistration::Unregister() {
    // Clearing the id first makes a repeated call return false, and the destructor then has
    // nothing left to do. A state that has already died also gives false.
    const std::uint64_t id = std::exchange(id_, 0);
    std::shared_ptr<detail::CancelState> state = state_.lock();
    state_.reset();
    return id != 0 && state && state->Remove(id);
}

// --- token ----------------------------------------------------------------------------

bool CancellationToken::IsCancellationRequested() const noexcept { return state_ && state_->Requested(); }

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledException();
}

CancellationTokenRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!state_ || !callback) return {};
    // After cancellation nothing is stored: the callback runs here and the caller gets an empty
    // registration.
    if (state_->Requested()) {
        detail::CancelState::Invoke(callback);
        return {};
    }
    return CancellationTokenRegistration(state_, state_->Add(std::move(callback)));
}

// --- source ---------------------------------------------------------------------------

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<detail::CancelState>()) {}

void CancellationTokenSource::Cancel() { state_->Cancel(); }

bool CancellationTokenSource::IsCancellationRequested() const noexcept { return state_->Requested(); }

void CancellationTokenSource::CancelAfter(double seconds) {
    if (state_->Requested()) return;
    // The negated test also sends NaN down the cancel-now path.
    if (!(seconds > 0)) {
        Cancel();
        return;
    }
    Application* app = Application::Current();
    if (app == nullptr) {
        Console::Error("CancelAfter needs a live Application");
        return;
    }
    Scheduler& scheduler = app->GetScheduler();
    // Only one timer is kept per state: a call with 5 seconds followed by one with 2 leaves just
    // the 2 second timer.
    if (state_->afterTimer != 0) scheduler.CancelTimer(state_->afterTimer);
    // The timer must not keep the state alive; if every source and token is gone when it fires, it
    // does nothing.
    std::weak_ptr<detail::CancelState> weak = state_;
    state_->afterTimer = scheduler.AddTimer(seconds, TimeKind::Unscaled, [weak] {
        if (auto state = weak.lock()) state->Cancel();
    });
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const CancellationToken& a,
                                                                         const CancellationToken& b) {
    return CreateLinkedTokenSource(std::vector<CancellationToken>{a, b});
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens) {
    CancellationTokenSource linked;
    // The parents hold only a weak link back, and the linked source holds the
    // registrations, so a dropped linked source leaves nothing behind in its parents.
    std::weak_ptr<detail::CancelState> weak = linked.state_;
    for (const CancellationToken& token : tokens) {
        // A parent that is already cancelled runs the lambda inside Register, so the linked source
        // is cancelled at once and the remaining parents can be skipped.
        if (linked.IsCancellationRequested()) break;
        auto registration = token.Register([weak] {
            if (auto state = weak.lock()) state->Cancel();
        });
        linked.state_->links.push_back(std::move(registration));
    }
    return linked;
}

}  // namespace engine
