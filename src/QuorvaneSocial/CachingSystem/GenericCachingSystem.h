#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

namespace QuorvaneSocial::CachingSystem {

// One value fetched from somewhere slow and kept for a window of seconds: while it is
// fresh every caller is answered with that same object within its call, and callers
// that miss it while a fetch is in flight share that one fetch.
//
// Freshness is measured on the engine's UTC clock (Utils::Timestamp), so a change of
// local time (daylight saving, a new time zone) neither keeps a value fresh nor expires
// it; a clock set back counts as fresh. A fetch's error is heard only by the caller that
// started it; the waiting callers (its own included) stay and are answered by the next
// successful fetch, which the next GetData that misses the cache starts.
//
// Held by std::shared_ptr only (subclasses make it that way): a fetch holds the cache
// weakly, so a reply that comes after the cache is gone runs nothing. Main thread only.
template <typename T>
class GenericCachingSystem : public std::enable_shared_from_this<GenericCachingSystem<T>> {
public:
    using Value = std::shared_ptr<T>;
    using ResponseCallback = std::function<void(const Value& data)>;
    using ErrorCallback = std::function<void(const std::string& error)>;
    // Performs one fetch and reports it through exactly one of the two callbacks, now or
    // later.
    using DataRequestAction = std::function<void(ResponseCallback onSuccess, ErrorCallback onError)>;

    GenericCachingSystem(const GenericCachingSystem&) = delete;
    GenericCachingSystem& operator=(const GenericCachingSystem&) = delete;
    virtual ~GenericCachingSystem() = default;

    // The fresh value to response at once; otherwise response waits for the fetch in
    // flight, or for one started now. A missing response is counted as a waiter that
    // hears nothing. Waiters are answered in arrival order with the fetched object, each
    // in a guard: one that throws is logged and the others are still answered, and one
    // that calls GetData again finds the new value already cached.
    void GetData(ResponseCallback response, ErrorCallback onError) {
        if (cachedData && ElapsedSeconds() <= cachingIntervalSeconds) {
            if (response) response(cachedData);
            return;
        }
        waitingResponses.push_back(std::move(response));
        if (requestInProgress) return;
        requestInProgress = true;
        const std::weak_ptr<GenericCachingSystem> weak = this->weak_from_this();
        ResponseCallback onFetched = [weak](const Value& value) {
            if (const std::shared_ptr<GenericCachingSystem> self = weak.lock()) self->Deliver(value);
        };
        ErrorCallback onFailed = [weak, onError](const std::string& error) {
            const std::shared_ptr<GenericCachingSystem> self = weak.lock();
            if (!self) return;
            self->requestInProgress = false;
            if (onError) onError(error);
        };
        try {
            dataRequestAction(std::move(onFetched), onFailed);
        } catch (const std::exception& e) {
            // A fetch that could not even start must not leave every later caller waiting.
            onFailed(e.what());
        } catch (...) {
            onFailed("The fetch could not be started");
        }
    }

    // Forgets the value, ends the wait for the fetch in flight and drops every waiting
    // callback unanswered.
    void ClearCache() {
        cachedData = nullptr;
        lastCachingDateTime = kNever;
        requestInProgress = false;
        waitingResponses.clear();
    }

protected:
    GenericCachingSystem(DataRequestAction action, int intervalSeconds)
        : cachingIntervalSeconds(intervalSeconds), dataRequestAction(std::move(action)) {}
    GenericCachingSystem(DataRequestAction action, int intervalSeconds, Value initValues)
        : cachedData(std::move(initValues)),
          cachingIntervalSeconds(intervalSeconds),
          lastCachingDateTime(Utils::Timestamp()),
          dataRequestAction(std::move(action)) {}

    // The tag under which a waiter's failure is logged.
    virtual const char* DeliveryTag() const { return "GenericCachingSystem"; }

private:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

    double ElapsedSeconds() const {
        // In doubles: the distance from kNever does not fit in 64 bits.
        return (static_cast<double>(Utils::Timestamp()) - static_cast<double>(lastCachingDateTime)) / 1000.0;
    }

    // Called with the cache held, so a waiter that drops it does not end the loop early.
    void Deliver(const Value& value) {
        lastCachingDateTime = Utils::Timestamp();
        cachedData = value;
        // The list is taken and the flag cleared first: a waiter may call GetData again
        // (or ClearCache), and must find a consistent cache.
        std::vector<ResponseCallback> waiting = std::move(waitingResponses);
        waitingResponses.clear();
        requestInProgress = false;
        for (const ResponseCallback& callback : waiting) {
            if (!callback) continue;
            try {
                callback(value);
            } catch (const std::exception& e) {
                QuorvaneLog::LogError(DeliveryTag(), std::string("A waiting callback failed: ") + e.what(), false);
            } catch (...) {
                QuorvaneLog::LogError(DeliveryTag(), "A waiting callback failed: unknown exception", false);
            }
        }
    }

    Value cachedData;
    const int cachingIntervalSeconds;
    // UTC ms when cachedData was stored.
    std::int64_t lastCachingDateTime = kNever;
    const DataRequestAction dataRequestAction;
    std::vector<ResponseCallback> waitingResponses;
    bool requestInProgress = false;
};

}  // namespace QuorvaneSocial::CachingSystem
