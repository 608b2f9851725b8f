#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, ignoring case.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name);

// One request exactly as the server received it.
struct RecordedRequest {
    std::string method;
    std::string target;  // path and query
    HeaderList headers;  // names as sent, in the order sent
    std::string body;
    // Which connection carried it: 1 for the first accepted, 2 for the next ...
    std::size_t connection = 0;
    // With a secret set: the Authorization header is the HMAC-SHA256 of the body under
    // the secret, in lowercase hex. Always false without a secret.
    bool signatureValid = false;

    std::string Path() const;   // the target without its query
    std::string Query() const;  // after the "?", "" when none
    // The first header of that name, ignoring case.
    std::optional<std::string> Header(std::string_view name) const;
    std::vector<std::string> HeaderNames() const;
};

// What the server does with one request.
struct ScriptedReply {
    enum class Action {
        Answer,  // send the reply
        Drop,    // close the connection without a word
        Hang,    // never answer; the connection stays open until the server stops
        Hold,    // answer once the test calls Release
        Raw,     // write body byte for byte as the whole reply, then close: for replies
                 // that no HTTP library would build (a status beyond 999, a broken head)
    };
    Action action = Action::Answer;
    int status = 200;
    std::string body;
    HeaderList headers;
    // Real time waited before acting; keep it small.
    std::chrono::milliseconds delay{0};
    // Close the connection after answering, whatever the client asked for.
    bool close = false;
};

// The replies of one route, used one per request in order; the last one repeats. A
// route with no step answers 200 with an empty body. Safe to change from the test
// while the server runs.
class RouteScript {
public:
    RouteScript& Reply(int status, std::string body = "", HeaderList headers = {});
    RouteScript& Drop();
    RouteScript& Hang();
    // Answered with this reply when the test releases it.
    RouteScript& Hold(int status = 200, std::string body = "", HeaderList headers = {});
    // Computes each reply from the request, on the server's thread. Replaces the steps.
    RouteScript& Respond(std::function<ScriptedReply(const RecordedRequest&)> handler);
    // Modifiers of the step added last.
    RouteScript& WithHeader(std::string name, std::string value);
    RouteScript& After(std::chrono::milliseconds delay);
    RouteScript& ThenClose();

    // Internal: the reply for the next request of this route.
    ScriptedReply Next(const RecordedRequest& request);

private:
    friend class LoopbackServer;
    struct Shared;
    explicit RouteScript(std::shared_ptr<Shared> shared);
    ScriptedReply& Last();

    std::shared_ptr<Shared> shared_;
    std::vector<ScriptedReply> steps_;
    std::size_t used_ = 0;
    std::function<ScriptedReply(const RecordedRequest&)> handler_;
};

// A server identity for https: a certificate chain and its key, in PEM.
struct TlsIdentity {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port, with its own I/O thread, for
// tests of anything that talks to a backend. It records every request and answers by
// route (exact path, optionally per method; then the fallback script when there is one;
// anything else gets 404 with no body).
// Connections are kept alive as HTTP/1.1 asks. Everything is safe to call from the
// test's thread while the server runs.
//
//   testsupport::LoopbackServer server;
//   server.SetSecret(secret);
//   server.Route("/v3/event").Reply(200, "{}");
//   server.Route("POST", "/v1/team").Reply(500).Reply(201, R"({"id":"t1"})");
//   ... send to server.BaseUrl() + "/v3/event" ...
//   app.PumpUntil([&] { return server.RequestCount() == 1; }, 5.0);
//   EXPECT_TRUE(server.Requests()[0].signatureValid);
class LoopbackServer {
public:
    struct Options {
        // With an identity the server speaks https only.
        std::optional<TlsIdentity> tls;
        std::optional<std::string> secret;
    };

    LoopbackServer();
    explicit LoopbackServer(Options options);
    // Stops: every connection is closed, hung and held ones included.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The script of a path (any method), fresh: calling it again starts over.
    RouteScript& Route(const std::string& path);
    // A script for one method of a path; it wins over the path's own.
    RouteScript& Route(const std::string& method, const std::string& path);
    // The script of every request that no route matches, fresh: calling it again
    // starts over. A fake backend puts its whole dispatch here with Respond.
    RouteScript& Fallback();
    void SetSecret(std::string secret);

    // "http://127.0.0.1:<port>" (https with a TLS identity), no trailing slash.
    std::string BaseUrl() const;
    std::uint16_t Port() const;

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // Blocks the calling thread (real time): only for clients that run without the
    // test pumping frames. A test driving an engine client pumps frames instead.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void ClearRequests();

    // Connections accepted so far, and those still open.
    std::size_t ConnectionCount() const;
    std::size_t OpenConnectionCount() const;

    // Replies waiting for Release, and releasing the oldest ones; returns how many.
    std::size_t HeldCount() const;
    std::size_t Release(std::size_t count = std::numeric_limits<std::size_t>::max());

    void Stop();

    struct Impl;  // the Beast side, in the .cpp only

private:
    std::unique_ptr<Impl> impl_;
};

// The HMAC-SHA256 of data under key in lowercase hex, computed the server's own way.
std::string LoopbackSignature(std::string_view data, std::string_view key);

}  // namespace testsupport
