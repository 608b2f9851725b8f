#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Application;
}

namespace platform {

// How a request ended, in the terms the SDK reasons about: no answer at all, an
// answer with an HTTP error status, an answer whose body could not be taken in, or
// an answer.
enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

const char* WebRequestResultName(WebRequestResult result);

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order, after the transport's own (Host, Accept, Content-Length).
    std::vector<HttpHeader> headers;
    // Sent byte for byte; absent means no body at all. POST, PUT and PATCH without a
    // body still say Content-Length: 0.
    std::optional<std::string> body;
    // The whole exchange, connecting included, in whole seconds of real time; 0 means
    // none. Negative counts as 0.
    int timeoutSeconds = 0;
    // A longer download ends the request as a data-processing error; 0 means no limit.
    std::size_t maxDownloadBytes = 0;
};

struct HttpResult {
    WebRequestResult result = WebRequestResult::InProgress;
    // The final HTTP status; 0 when no status line arrived.
    long responseCode = 0;
    // The transport's text for what went wrong ("HTTP/1.1 404 Not Found" for an error
    // status); absent on success.
    std::optional<std::string> error;
    std::string body;
    std::vector<HttpHeader> responseHeaders;
};

struct HttpClientSettings {
    // A PEM file of certificate authorities trusted in addition to the system's, for
    // test servers. Certificate and host-name checks are always on; there is no
    // setting that turns them off.
    std::string extraCaFile;
    // Idle keep-alive connections kept for reuse across requests.
    long maxIdleConnections = 16;
    // Connections open at once to one host; further requests wait their turn. 0
    // means no limit.
    long maxConnectionsPerHost = 0;
};

// HTTP(S) on the main thread with no thread of its own: requests are advanced once per
// frame by Poll (an attached Application calls it from its Update hooks, before the
// routine phase, so a routine sees a reply in the frame it arrived). Connections to a
// host are kept alive and reused. Completion callbacks run inside Poll, on the main
// thread, each exactly once, unless the request was aborted first.
//
// A callback may send new requests and abort any request, its own included. Destroying
// the client drops its requests without calling back; it must not be destroyed from
// one of its own callbacks.
class HttpClient {
public:
    using RequestId = std::uint64_t;
    using Callback = std::function<void(HttpResult result)>;

    explicit HttpClient(HttpClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client that engine-side requests use, polled by Application::Current(); it
    // follows the live Application from one to the next, and the requests still
    // running when an Application goes are dropped with it. nullptr when no
    // Application is live.
    static HttpClient* Shared();
    // For requests the shared client sends from now on (with or without a live
    // Application).
    static void SetSharedSettings(HttpClientSettings settings);

    // Polls once per frame of app from now on (instead of any earlier app). When app
    // is destroyed, the running requests are dropped without calling back.
    void AttachTo(engine::Application& app);
    void Detach();
    bool IsAttachedTo(const engine::Application& app) const;

    // For requests sent from now on.
    void SetSettings(HttpClientSettings settings);
    const HttpClientSettings& Settings() const { return settings_; }

    // Queues the request; it goes out at the next Poll. Never calls back from here:
    // even a request that cannot be set up reports through the callback from Poll.
    RequestId Send(HttpRequest request, Callback onDone);
    // Stops the request at once (its connection is closed); its callback is never
    // called. False when it already completed, was aborted, or never existed.
    bool Abort(RequestId id);
    // Drops every request without calling back.
    void AbortAll();

    // Moves every transfer as far as its sockets allow without waiting, then calls
    // back the ones that finished. Cheap when nothing is ready. Does nothing when
    // called from one of its own callbacks.
    void Poll();

    std::size_t InFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HttpClientSettings settings_;
};

}  // namespace platform
