#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/DataModels/QuorvaneRequest.h"
#include "QuorvaneCore/Core/Interfaces/IQueueSender.h"

// The SDK core's send queue. Requests are kept in an SQLite database (WAL journal,
// synchronous=NORMAL): every Enqueue is committed before it returns, so a process
// that is killed afterwards loses nothing that was queued. Until Open is called the
// database lives in memory (tests, and a core that has no data directory).
//
// Delivery is strictly in order, one request at a time: the oldest goes to the sender
// and is removed when the backend answered 2xx. A request the backend refuses for good
// (a 4xx other than 408, 425 and 429) is dropped with an error line, so that it cannot
// hold up the rest. Any other outcome (5xx, 408/425/429, no answer) keeps it at the
// head, counts the try, and waits a back-off that doubles from BackoffBaseSeconds up
// to BackoffMaxSeconds (unscaled engine time) before the next attempt. Nothing is
// sent while there is no backend URL or no sender: requests simply stay queued. At
// most MaxQueuedRequests are kept; beyond that the oldest are dropped, with one log
// line per run of drops.
//
// Main thread only; nothing here throws.
class QuorvaneRequestQueue {
public:
    static constexpr std::size_t MaxQueuedRequests = 10000;
    static constexpr double BackoffBaseSeconds = 1.0;
    static constexpr double BackoffMaxSeconds = 60.0;
    // A sender that answers at once must not keep one frame busy for long.
    static constexpr int MaxSendsPerPump = 16;

    QuorvaneRequestQueue();
    ~QuorvaneRequestQueue();
    QuorvaneRequestQueue(const QuorvaneRequestQueue&) = delete;
    QuorvaneRequestQueue& operator=(const QuorvaneRequestQueue&) = delete;

    // Switches to the database file (created when missing). Requests queued in memory
    // so far are appended after the file's own. A file that is not a database is
    // moved aside and a new one started. False, staying in memory, when no file can
    // be used.
    bool Open(const std::filesystem::path& file);
    // Back to an empty in-memory queue; the file keeps what it holds.
    void Close();
    bool IsDurable() const;

    void Enqueue(const QuorvaneRequest& request);
    std::size_t Count() const;
    // Oldest first.
    std::vector<QuorvaneRequest> Pending() const;

    // "https://host" or "https://host/base"; empty means offline.
    void SetBackendUrl(std::string url);
    const std::string& BackendUrl() const;
    // nullptr stops sending (a request in flight still completes).
    void SetSender(std::shared_ptr<IQueueSender> sender);

    // Sends when it may; called once per frame by the core.
    void Pump();
    bool IsSending() const;
    int ConsecutiveFailures() const;
    // Unscaled engine time before which no attempt is made.
    double NextAttemptTime() const;

    // The wait after this many failures in a row (1 or more).
    static double BackoffDelay(int consecutiveFailures);

private:
    struct State;
    std::shared_ptr<State> state_;
};
