/*
 * Runs the HTTP client against real servers on the loopback interface, while the engine's time is
 * virtual. Requests go out through Send, and their results come back only while the application
 * pumps frames, so the tests pump until a result or a server-side count shows up. The first part
 * covers HttpClient itself: what goes over the wire, how outcomes are sorted, connection reuse,
 * timeouts, aborts and certificates. The second part covers WebRequest, which sits on top of it
 * and can be awaited from a routine, and the shared client that follows the live application.
 */
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "platform/WebRequest.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

using platform::HttpClient;
using platform::HttpHeader;
using platform::HttpRequest;
using platform::HttpResult;
using platform::WebRequestResult;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using namespace std::chrono_literals;

namespace {

// Loopback replies take milliseconds; the limit only bounds a broken test.
constexpr double kIoLimit = 10.0;

class HttpClientTest : public ::testing::Test {
protected:
    // Ties the client to this application, whose frames then deliver the callbacks. Without it
    // PumpUntil would wait in vain.
    HttpClientTest() { client.AttachTo(app); }

    // Sends and pumps frames (virtual time standing still) until the request is done.
    HttpResult SendAndWait(HttpRequest request) {
        std::optional<HttpResult> result;
        client.Send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        // A failed wait is reported here without ending the test, and the line below then hands
        // back a default result, so an empty optional is not read.
        EXPECT_TRUE(app.PumpUntil([&] { return result.has_value(); }, kIoLimit));
        return result.value_or(HttpResult{});
    }

    // A body of nullopt means that nothing is uploaded, which differs from an empty string, an
    // upload of zero bytes. The path must begin with a slash because it is appended to the base
    // URL as it is.
    HttpRequest Request(std::string method, const std::string& path, std::optional<std::string> body = std::nullopt) {
        HttpRequest request;
        request.method = std::move(method);
        request.url = server.BaseUrl() + path;
        request.body = std::move(body);
        return request;
    }

    // A port nothing listens on any more.
    static std::uint16_t ClosedPort() {
        // Starting a server yields a port that was free, and stopping it leaves that port without
        // a listener, so a connection to it is refused.
        LoopbackServer gone;
        const std::uint16_t port = gone.Port();
        gone.Stop();
        return port;
    }

    // The order of these members matters: app is built on clock, and destruction runs backwards,
    // so the client goes first, while the application and the server it talks to still exist.
    engine::VirtualClock clock;
    engine::Application app{clock};
    LoopbackServer server;
    HttpClient client;
};

// Only the headers a test set, in the order they arrived.
std::vector<std::string> NamesAmong(const RecordedRequest& request, const std::vector<std::string>& wanted) {
    // The outer loop walks the request, so the names come out in arrival order and not in that of
    // wanted, and a header that was sent twice is listed twice.
    std::vector<std::string> names;
    for (const std::string& name : request.HeaderNames()) {
        for (const std::string& w : wanted) {
            if (name == w) names.push_back(name);
        }
    }
    return names;
}

}  // namespace

TEST_F(HttpClientTest, SendsTheMethodBodyAndHeadersAsGiven) {
    struct Case {
        const char* method;
        std::optional<std::string> body;
        // Here nullopt means the header must be absent, which is not the same as "0".
        std::optional<std::string> contentLength;  // as the server saw it
    };
    // GET and DELETE without a body send no length at all, while a PUT without one still announces
    // 0. The first POST body has 7 characters, hence "7".
    const std::vector<Case> cases = {
        {"GET", std::nullopt, std::nullopt},
        {"POST", R"({"a":1})", "7"},
        {"POST", "", "0"},
        {"PUT", std::nullopt, "0"},
        {"PUT", "x", "1"},
        {"PATCH", "yz", "2"},
        {"DELETE", std::nullopt, std::nullopt},
    };
    server.Route("/echo").Reply(200, "ok");
    for (const Case& c : cases) {
        // Keeps the count at one and index 0 on this case's request.
        server.ClearRequests();
        HttpRequest request = Request(c.method, "/echo?x=1&y=2", c.body);
        request.headers = {{"Zeta", "1"}, {"Alpha", "2"}, {"Mid", "3"}};
        const HttpResult result = SendAndWait(request);
        EXPECT_EQ(result.result, WebRequestResult::Success) << c.method;
        EXPECT_EQ(result.body, "ok") << c.method;
        ASSERT_EQ(server.RequestCount(), 1u) << c.method;
        const RecordedRequest got = server.Requests()[0];
        EXPECT_EQ(got.method, c.method);
        // The query must arrive unchanged, although the route was registered without it.
        EXPECT_EQ(got.target, "/echo?x=1&y=2");
        EXPECT_EQ(got.body, c.body.value_or("")) << c.method;
        EXPECT_EQ(got.Header("Content-Length"), c.contentLength) << c.method;
        EXPECT_EQ(NamesAmong(got, {"Zeta", "Alpha", "Mid"}), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
        // Nothing invented for a raw upload.
        EXPECT_EQ(got.Header("Content-Type"), std::nullopt) << c.method;
        // An Expect: 100-continue header would make an upload wait for an interim reply before its
        // body is sent.
        EXPECT_EQ(got.Header("Expect"), std::nullopt) << c.method;
    }
}

TEST_F(HttpClientTest, SortsEveryOutcomeIntoItsResult) {
    const std::uint16_t closedPort = ClosedPort();
    server.Route("/ok").Reply(200, R"({"fine":true})", {{"X-Reply", "yes"}});
    server.Route("/created").Reply(201);
    server.Route("/missing").Reply(404, R"({"message":"no such team"})");
    server.Route("/broken").Reply(500, "oops");
    server.Route("/drop").Drop();
    // One body serves two cases: 5000 bytes are too many for a limit of 4096, but pass a limit of
    // exactly 5000, so the limit itself is still allowed.
    server.Route("/big").Reply(200, std::string(5000, 'x'));
    struct Case {
        const char* name;
        std::string url;
        // Zero sets no limit.
        std::size_t maxDownload;
        WebRequestResult result;
        // Zero stands for no reply at all. A download that grows too large keeps the status it had
        // already received, 200, but loses its body.
        long status;
        // On a failed case nullopt does not mean that no error is expected, only that its wording
        // belongs to the transport. The checks below then ask just for a text that is not empty.
        std::optional<std::string> error;  // exact, when the text is ours or the server's
        std::string body;
    };
    const std::string base = server.BaseUrl();
    const std::vector<Case> cases = {
        {"success", base + "/ok", 0, WebRequestResult::Success, 200, std::nullopt, R"({"fine":true})"},
        {"success without a body", base + "/created", 0, WebRequestResult::Success, 201, std::nullopt, ""},
        {"client error", base + "/missing", 0, WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found",
         R"({"message":"no such team"})"},
        {"server error", base + "/broken", 0, WebRequestResult::ProtocolError, 500,
         "HTTP/1.1 500 Internal Server Error", "oops"},
        {"unrouted", base + "/nowhere", 0, WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", ""},
        {"download too large", base + "/big", 4096, WebRequestResult::DataProcessingError, 200,
         "Download larger than 4096 bytes", ""},
        {"download within the limit", base + "/big", 5000, WebRequestResult::Success, 200, std::nullopt,
         std::string(5000, 'x')},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", 0, WebRequestResult::ConnectionError, 0,
         std::nullopt, ""},
        {"dropped", base + "/drop", 0, WebRequestResult::ConnectionError, 0, std::nullopt, ""},
        {"not http", "ftp://127.0.0.1/x", 0, WebRequestResult::ConnectionError, 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.maxDownloadBytes = c.maxDownload;
        const HttpResult result = SendAndWait(request);
        EXPECT_EQ(result.result, c.result) << c.name << ": " << result.error.value_or("(no error)");
        EXPECT_EQ(result.responseCode, c.status) << c.name;
        EXPECT_EQ(result.body, c.body) << c.name;
        if (c.error) {
            EXPECT_EQ(result.error, c.error) << c.name;
        } else if (c.result == WebRequestResult::Success) {
            EXPECT_EQ(result.error, std::nullopt) << c.name;
        } else {
            EXPECT_FALSE(result.error.value_or("").empty()) << c.name << ": the transport's text";
        }
    }
}

TEST_F(HttpClientTest, KeepsOneConnectionAliveAcrossRequestsToAHost) {
    server.Route("/a").Reply(200, "a");
    // Each request is finished before the next starts, so the connection is idle and can be
    // reused. GET and POST alternate to show that an upload does not force a new one.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SendAndWait(Request(i % 2 ? "POST" : "GET", "/a", i % 2 ? std::optional<std::string>("{}") : std::nullopt)).result,
                  WebRequestResult::Success);
    }
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // Connections are numbered from 1, so every request must have come in on the first.
    for (const RecordedRequest& request : server.Requests()) EXPECT_EQ(request.connection, 1u);
}

TEST_F(HttpClientTest, OpensANewConnectionWhenTheServerClosedTheLastOne) {
    server.Route("/close").Reply(200, "bye").ThenClose();
    EXPECT_EQ(SendAndWait(Request("GET", "/close")).result, WebRequestResult::Success);
    // The second request has to succeed although its predecessor's connection is gone; the client
    // must replace it without reporting an error.
    EXPECT_EQ(SendAndWait(Request("GET", "/close")).result, WebRequestResult::Success);
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST_F(HttpClientTest, RunsManyRequestsAtOnce) {
    server.Route("/slow").Reply(200, "done").After(50ms);
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        client.Send(Request("GET", "/slow"), [&](HttpResult result) {
            EXPECT_EQ(result.result, WebRequestResult::Success);
            ++done;
        });
    }
    // Real time is measured, because the virtual clock stands still while PumpUntil waits.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.PumpUntil([&] { return done == 20; }, kIoLimit));
    // One after the other they would take a second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
    // A request has left the client's books by the time its callback has run.
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, TimesOutAHungReplyOnTheTransportClock) {
    server.Route("/hang").Hang();
    HttpRequest request = Request("GET", "/hang");
    // This second is counted in real time. On the engine's clock, which does not move here, the
    // timeout would not come and kIoLimit would end the wait instead.
    request.timeoutSeconds = 1;
    const auto started = std::chrono::steady_clock::now();
    const HttpResult result = SendAndWait(request);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.result, WebRequestResult::ConnectionError);
    // Only a part of the text is compared, since the rest is the transport's own wording.
    EXPECT_NE(result.error.value_or("").find("timed out"), std::string::npos) << result.error.value_or("");
    // The lower bound is a little under the full second to allow for timer rounding. The upper one
    // stays well below kIoLimit, so the two kinds of timeout cannot be confused.
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(HttpClientTest, AbortStopsTheTransferAndNeverCallsBack) {
    server.Route("/held").Hold(200, "late");
    bool called = false;
    const HttpClient::RequestId id = client.Send(Request("GET", "/held"), [&](HttpResult) { called = true; });
    // Waits until the server has the request in hand, so that the abort hits a transfer under way
    // and not one still to be sent.
    ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    EXPECT_TRUE(client.Abort(id));
    // The first abort already removed the id, so a repeat finds nothing and says so.
    EXPECT_FALSE(client.Abort(id));
    EXPECT_EQ(client.InFlight(), 0u);
    // The server sees the connection go, so nothing is left waiting on it.
    ASSERT_TRUE(app.PumpUntil([&] { return server.OpenConnectionCount() == 0; }, kIoLimit));
    // Release reports how many held replies it let go; the only one went away with its connection.
    EXPECT_EQ(server.Release(), 0u);
    // A few more frames give a stray callback the chance to show itself.
    app.RunFrames(5);
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, ACallbackMayAbortOthersAndItselfAndSendMore) {
    server.Route("/held").Hold(200, "x");
    server.Route("/next").Reply(200, "next");
    // Each of the two aborts the other: whichever is called back first, the other
    // must never be, whether it finished in the same frame or not.
    HttpClient::RequestId first = 0;
    HttpClient::RequestId second = 0;
    int calls = 0;
    std::optional<HttpResult> chained;
    // The ids are passed as pointers because Send returns them only after the callback has been
    // built. They are read when the callback runs, and by then both are set.
    const auto onDone = [&](HttpClient::RequestId* self, HttpClient::RequestId* other) {
        return [&, self, other](HttpResult) {
            ++calls;
            // A request no longer counts as running inside its own callback, so aborting itself
            // reports false and does no harm.
            EXPECT_FALSE(client.Abort(*self));
            // The other one can still be aborted even when its reply has already arrived, as long
            // as its callback has not run.
            EXPECT_TRUE(client.Abort(*other));
            // Sending from inside a callback adds a request while the client is still handing out
            // results, so its bookkeeping has to allow for that.
            client.Send(Request("GET", "/next"), [&](HttpResult r) { chained = std::move(r); });
        };
    };
    first = client.Send(Request("GET", "/held"), onDone(&first, &second));
    second = client.Send(Request("GET", "/held"), onDone(&second, &first));
    ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 2; }, kIoLimit));
    server.Release();
    ASSERT_TRUE(app.PumpUntil([&] { return chained.has_value(); }, kIoLimit));
    app.RunFrames(5);
    // Two calls would mean that a result was delivered after its request had been aborted.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chained->body, "next");
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, RefusesHeadersThatWouldSmuggleMoreHeaders) {
    struct Case {
        std::string method;
        HttpHeader header;
    };
    // A line break in a value would start a new header line, a space or an empty string is no
    // valid header name, and the last method would carry a request line of its own. Each must be
    // turned down whole and not repaired.
    const std::vector<Case> cases = {
        {"GET", {"X-Test", "a\r\nAuthorization: forged"}},
        {"GET", {"Bad Name", "v"}},
        {"GET", {"", "v"}},
        {"GET /other HTTP/1.1\r\nX:", {"X-Test", "v"}},
    };
    for (const Case& c : cases) {
        HttpRequest request = Request(c.method, "/x");
        request.headers = {c.header};
        bool calledAtOnce = false;
        std::optional<HttpResult> result;
        client.Send(request, [&](HttpResult r) { result = std::move(r); });
        // Read before any frame is pumped: even a request refused on the spot reports later, so
        // callers need not expect a callback inside Send.
        calledAtOnce = result.has_value();
        EXPECT_FALSE(calledAtOnce) << "callbacks only ever come from a frame";
        ASSERT_TRUE(app.PumpUntil([&] { return result.has_value(); }, kIoLimit));
        EXPECT_EQ(result->result, WebRequestResult::ConnectionError);
    }
    // The refusal comes before anything is sent, so the server saw no request.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpClientTest, HttpsChecksTheCertificateAndTheHostName) {
    testsupport::TempDir dir("https");
    // Each call makes an authority together with a server certificate for the listed names. Two
    // calls give two authorities, of which a case can accept one and not the other.
    const auto trusted = testsupport::TestCertificates::Create({"127.0.0.1", "localhost"});
    const auto wrongName = testsupport::TestCertificates::Create({"elsewhere.test"});
    const std::string caFile = (dir / "ca.pem").string();
    const std::string wrongCaFile = (dir / "wrong-ca.pem").string();
    std::ofstream(caFile) << trusted.authorityPem;
    std::ofstream(wrongCaFile) << wrongName.authorityPem;

    LoopbackServer good(LoopbackServer::Options{trusted.server, std::nullopt});
    LoopbackServer misnamed(LoopbackServer::Options{wrongName.server, std::nullopt});
    good.Route("/secure").Reply(200, "secret handshake");
    misnamed.Route("/secure").Reply(200, "should not be read");
    struct Case {
        const char* name;
        // Empty adds no authority, so the test server's issuer is unknown.
        std::string extraCa;
        const LoopbackServer* target;
        WebRequestResult result;
    };
    // Failures first: a verified connection is kept alive and reused afterwards.
    const std::vector<Case> cases = {
        {"unknown authority", "", &good, WebRequestResult::ConnectionError},
        {"unreadable authority file", (dir / "missing.pem").string(), &good, WebRequestResult::ConnectionError},
        {"certificate for another name", wrongCaFile, &misnamed, WebRequestResult::ConnectionError},
        {"trusted test authority", caFile, &good, WebRequestResult::Success},
    };
    for (const Case& c : cases) {
        client.SetSettings(platform::HttpClientSettings{c.extraCa});
        HttpRequest request;
        request.url = c.target->BaseUrl() + "/secure";
        // Makes sure the server really speaks TLS; over plain HTTP the certificate cases would
        // prove nothing. Searching backwards from position 0 is a test for the prefix.
        ASSERT_EQ(request.url.rfind("https://", 0), 0u);
        const HttpResult result = SendAndWait(request);
        EXPECT_EQ(result.result, c.result) << c.name << ": " << result.error.value_or("");
        if (c.result == WebRequestResult::Success) {
            EXPECT_EQ(result.body, "secret handshake");
        }
    }
    // The handshake fails before the request is written, so the path and headers do not reach a
    // server that was not verified.
    EXPECT_EQ(misnamed.RequestCount(), 0u);
    EXPECT_EQ(good.RequestCount(), 1u);
}

// --- the engine-side request ------------------------------------------------------

namespace {

// The routine is suspended between frames, so both pointers must stay valid until it finishes.
// Writing to out is its last step, and the test takes that as the sign of completion.
engine::Routine AwaitCompletion(platform::WebRequest* request, std::optional<HttpResult>* out) {
    request->SendWebRequest();
    HttpResult result = co_await request->Completion();
    *out = std::move(result);
}

}  // namespace

TEST_F(HttpClientTest, AWebRequestCanBeAwaitedFromARoutineOnTheSharedClient) {
    server.Route("/r").Reply(200, "routine");
    platform::WebRequest request(Request("GET", "/r"));
    std::optional<HttpResult> result;
    engine::RoutineOwner owner;
    // No client is passed to SendWebRequest in the routine, so the request goes through the shared
    // one, which follows this fixture's application.
    engine::StartRoutine(owner, AwaitCompletion(&request, &result));
    EXPECT_FALSE(request.isDone());
    ASSERT_TRUE(app.PumpUntil([&] { return result.has_value(); }, kIoLimit));
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), WebRequestResult::Success);
    EXPECT_EQ(request.responseCode(), 200);
    EXPECT_EQ(request.text(), "routine");
    // The awaited result and the request's own accessors must agree.
    EXPECT_EQ(result->body, "routine");
}

TEST_F(HttpClientTest, AnAbortedWebRequestIsDoneAsAConnectionError) {
    server.Route("/held").Hold(200, "late");
    platform::WebRequest request(Request("GET", "/held"));
    request.SendWebRequest(&client);
    request.SendWebRequest(&client);  // the second send does nothing
    ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    EXPECT_EQ(server.RequestCount(), 1u);
    // Taken before the abort, to show that somebody already waiting is released as well.
    auto completion = request.Completion();
    // HttpClient::Abort drops the callback for good, but here the request is finished at once with
    // an error; otherwise a routine awaiting it would hang. No frame is needed for that.
    request.Abort();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request.error(), "Request aborted");
    EXPECT_TRUE(completion.IsCompleted());
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, DestroyingARunningWebRequestAbortsIt) {
    server.Route("/held").Hold();
    {
        platform::WebRequest request(Request("GET", "/held"));
        request.SendWebRequest(&client);
        ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    }
    // Leaving the scope destroyed the request, and its transfer must end with it, at once and
    // without a frame. Otherwise the client would keep working for an object that is gone.
    EXPECT_EQ(client.InFlight(), 0u);
    ASSERT_TRUE(app.PumpUntil([&] { return server.OpenConnectionCount() == 0; }, kIoLimit));
}

// Does without the fixture because it needs a moment with no application alive, when there is no
// shared client either.
TEST(HttpClientShared, FollowsTheLiveApplicationAndDropsWhatTheLastOneLeftRunning) {
    LoopbackServer server;
    server.Route("/held").Hold(200, "late");
    server.Route("/ok").Reply(200, "ok");
    EXPECT_EQ(HttpClient::Shared(), nullptr);
    bool lateCallback = false;
    {
        engine::VirtualClock clock;
        engine::Application app(clock);
        HttpClient* shared = HttpClient::Shared();
        ASSERT_NE(shared, nullptr);
        HttpRequest request;
        request.url = server.BaseUrl() + "/held";
        shared->Send(request, [&](HttpResult) { lateCallback = true; });
        // The request has to be in the server's hands when the application dies at the end of this
        // scope.
        ASSERT_TRUE(app.PumpUntil([&] { return server.HeldCount() == 1; }, kIoLimit));
    }
    // The reply is let go only after its application is gone, so it could surface only in the next
    // one.
    server.Release();
    engine::VirtualClock clock;
    engine::Application app(clock);
    HttpClient* shared = HttpClient::Shared();
    ASSERT_NE(shared, nullptr);
    // The next application starts with no requests left over from the one before.
    EXPECT_EQ(shared->InFlight(), 0u);
    std::optional<HttpResult> result;
    HttpRequest request;
    request.url = server.BaseUrl() + "/ok";
    shared->Send(request, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(app.PumpUntil([&] { return result.has_value(); }, kIoLimit));
    EXPECT_EQ(result->body, "ok");
    EXPECT_FALSE(lateCallback);
}

// Without an application no frame would ever deliver a result, so the request has to fail inside
// the send; a caller waiting on isDone would otherwise wait forever.
TEST(WebRequestWithoutApplication, IsDoneAtOnceAsAConnectionError) {
    platform::WebRequest request(HttpRequest{});
    request.SendWebRequest();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(request.error().value_or("").empty());
}
