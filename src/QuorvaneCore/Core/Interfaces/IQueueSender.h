#pragma once

#include <functional>
#include <string>

// Delivers one queued request to the SDK backend. The core's send queue calls it for
// the oldest request only and waits for the answer before sending the next, so the
// backend sees requests in the order they were queued.
//
// Send posts body to url (the backend host joined with the request's path, such as
// "https://host/v3/event") and calls done exactly once with the HTTP status of the
// answer, or 0 when none arrived (no connection, time-out). done may run inside Send
// or on a later frame, always on the main thread; a call after the queue has gone is
// ignored. The queue removes a request for a 2xx status, drops it for a 4xx that
// retrying cannot mend, and retries it later for anything else.
class IQueueSender {
public:
    using Done = std::function<void(int statusCode)>;

    virtual ~IQueueSender() = default;
    virtual void Send(const std::string& url, const std::string& body, Done done) = 0;
};
