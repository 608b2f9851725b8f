#pragma once

#include <optional>
#include <string>

#include "engine/Task.h"
#include "platform/HttpClient.h"

namespace platform {

// One HTTP exchange as the engine side sees it: built, sent, then checked once per
// frame (isDone) or awaited (Completion) from a routine, and read when done. It is
// its own handle on the transfer: destroying or disposing of it while it runs aborts
// the transfer, so a routine that owns one as a local never leaves a request behind.
// Main thread only. Neither copied nor moved (the transfer calls back into it).
class WebRequest {
public:
    explicit WebRequest(HttpRequest request);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const HttpRequest& request() const { return request_; }
    const std::string& url() const { return request_.url; }
    const std::string& method() const { return request_.method; }
    // Before sending; whole seconds of real time, 0 for none.
    void SetTimeout(int seconds) { request_.timeoutSeconds = seconds; }

    // Sends on the given client, or on HttpClient::Shared() (the one the live
    // Application polls). Only the first call does anything. Without a client the
    // request is done at once as a connection error.
    void SendWebRequest(HttpClient* client = nullptr);
    bool IsSent() const { return sent_; }

    bool isDone() const { return result_.result != WebRequestResult::InProgress; }
    WebRequestResult result() const { return result_.result; }
    long responseCode() const { return result_.responseCode; }
    const std::optional<std::string>& error() const { return result_.error; }
    // The downloaded body, as received.
    const std::string& text() const { return result_.body; }
    const HttpResult& Result() const { return result_; }

    // Stops a running request: it is done at once as a connection error "Request
    // aborted". Nothing happens when it is done already or was never sent.
    void Abort();
    // Lets go of the transfer (aborting it when still running); the outcome stays
    // readable.
    void Dispose() { Abort(); }

    // Completes with the outcome when the request is done (at once when it is).
    engine::Task<HttpResult> Completion();

private:
    void Finish(HttpResult result);

    HttpRequest request_;
    HttpResult result_;
    HttpClient* client_ = nullptr;
    HttpClient::RequestId id_ = 0;
    bool sent_ = false;
    std::optional<engine::TaskCompletionSource<HttpResult>> completion_;
};

}  // namespace platform
