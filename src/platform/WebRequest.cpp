/*
 * Carries one request through a client to one stored result. An immediate failure, the client's
 * callback and Abort all end in Finish. A nonzero id_ tells Abort and the destructor that there is
 * a transfer to stop.
 */
#include "platform/WebRequest.h"

#include <utility>

namespace platform {

WebRequest::WebRequest(HttpRequest request) : request_(std::move(request)) {}

WebRequest::~WebRequest() {
    // Silent: the callback must not reach into a half-destroyed request.
    if (client_ != nullptr && id_ != 0) client_->Abort(id_);
}

void WebRequest::SendWebRequest(HttpClient* client) {
    if (sent_) return;
    sent_ = true;
    client_ = client != nullptr ? client : HttpClient::Shared();
    if (client_ == nullptr) {
        HttpResult failed;
        failed.result = WebRequestResult::ConnectionError;
        failed.error = "No running application to carry the request";
        Finish(std::move(failed));
        return;
    }
    // The callback runs only while this object lives: the destructor aborts first.
    id_ = client_->Send(request_, [this](HttpResult result) {
        id_ = 0;
        Finish(std::move(result));
    });
}

void WebRequest::Abort() {
    if (!sent_ || isDone()) return;
    if (client_ != nullptr && id_ != 0) client_->Abort(id_);
    id_ = 0;
    HttpResult aborted;
    aborted.result = WebRequestResult::ConnectionError;
    aborted.error = "Request aborted";
    Finish(std::move(aborted));
}

engine::Task<HttpResult> WebRequest::Completion() {
    if (isDone()) return engine::Task<HttpResult>::FromResult(result_);
    // Made on the first wait; later callers share it.
    if (!completion_) completion_.emplace();
    return completion_->Task();
}

void WebRequest::Finish(HttpResult result) {
    // Stored before the task completes, so a continuation already finds isDone() true and the
    // result readable.
    result_ = std::move(result);
    if (completion_) completion_->TrySetResult(result_);
}

}  // namespace platform
