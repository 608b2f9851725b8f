#pragma once

#include <string>
#include <string_view>

#include "QuorvaneCore/Core/Interfaces/IQueueSender.h"

// Delivers the core's queued requests to the SDK backend: each one a signed POST made
// by the SDK's request routine, run on the core object like every other SDK call. The
// queue hears the status exactly as it came, and judges it itself: any 2xx (whatever
// its body, JSON or not) is a delivery, an HTTP error status is passed on as it is,
// and no answer at all (refused, dropped, timed out, no core to run on) is 0.
//
// Main thread only; nothing here throws.
class QuorvaneBackendSender final : public IQueueSender {
public:
    // Real seconds, the transport's: a backend that takes the connection and never
    // answers must not hold the queue for good.
    static constexpr int DefaultTimeoutSeconds = 30;

    explicit QuorvaneBackendSender(int timeoutSeconds = DefaultTimeoutSeconds);

    void Send(const std::string& url, const std::string& body, Done done) override;

    // Whether text can be the backend's base URL: http or https (any letter case),
    // with a host, and nothing the queue's paths could not follow (no query, no
    // fragment, no blank or control character).
    static bool IsUsableBackendUrl(std::string_view url);

private:
    int timeoutSeconds_;
};
