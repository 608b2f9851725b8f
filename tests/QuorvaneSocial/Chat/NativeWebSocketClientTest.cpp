/*
 * Runs the real transport against a WebSocket server on the loopback address and checks its
 * states, its events and what the server saw. A test starts an operation, then pumps the
 * Application until the awaited condition holds, since completions and events arrive through its
 * frames. EventLog records what the client raises, and whole event lists are compared so that
 * extra or repeated events fail as well. Network replies are waited for in real time, while the
 * 15-second timeouts are reached by moving the virtual clock. After every test the captured
 * console is searched for the token in the address.
 */
#include "QuorvaneSocial/Chat/Core/NativeWebSocketClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "platform/InvalidOperationException.h"
#include "support/ConsoleCapture.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

using testsupport::LoopbackWebSocketServer;
using testsupport::WsFrame;

namespace {

// Loopback replies take milliseconds; the limit only bounds a broken test.
constexpr double kIoLimit = 10.0;
// Every address carries it in its query; no log line may.
constexpr const char* kToken = "secret-token-123";

// Keeps every byte, zeros included, so binary messages can be compared as strings too.
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Linux lists one entry per thread of the process in this directory, so the count covers all
// threads, not just the transport's.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The transport's events in the order raised: "open", "close:<reason>", "error:<message>".
struct EventLog {
    std::vector<std::string> events;
    // Message bytes are kept apart from the events, so the event lists stay short. The order
    // between a message and an event is therefore not recorded.
    std::vector<std::vector<std::uint8_t>> messages;

    // The handlers capture this, so a log must stay at its address once it is watching a client.
    void Watch(IWebSocketClient& client) {
        client.OnOpen.Add([this] { events.push_back("open"); });
        client.OnClose.Add([this](const std::string& reason) { events.push_back("close:" + reason); });
        client.OnError.Add([this](const std::string& message) { events.push_back("error:" + message); });
        client.OnMessage.Add([this](const std::vector<std::uint8_t>& bytes) { messages.push_back(bytes); });
    }
    std::size_t Count(const std::string& prefix) const {
        std::size_t count = 0;
        // rfind with start position 0 can match at the very beginning only, which makes it a
        // prefix test.
        for (const auto& e : events) count += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

class NativeWebSocketClientTest : public ::testing::Test {
protected:
    // The Debug level brings the transport's most detailed lines into the capture, where the token
    // search sees them. Watch runs before a test adds its own handlers, so the log notes an event
    // before a later handler can throw.
    NativeWebSocketClientTest() {
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        log.Watch(*client);
    }
    // The body of the destructor runs before the members are destroyed, so the captured lines are
    // still there to be searched.
    ~NativeWebSocketClientTest() override {
        for (const auto& line : console.Lines()) EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
    }

    std::string Url(const LoopbackWebSocketServer& on) const {
        return on.Url(std::string("/chat_server/api/v1/ws/qz?social_id=s1&token=") + kToken);
    }

    // Returns false when the time limit passes, so callers wrap it in an assertion.
    bool Pump(const std::function<bool()>& done) { return app.PumpUntil(done, kIoLimit); }

    // Connects and waits until the server has the connection and the transport is open.
    void Open(NativeWebSocketClient& on, LoopbackWebSocketServer& to) {
        // The count is taken before connecting, so the helper also works with a server that has
        // already had connections.
        const std::size_t before = to.UpgradedCount();
        engine::Task<void> connect = on.ConnectAsync(Url(to), WebSocketHeaders{{"Authorization", "Bearer t"}});
        ASSERT_TRUE(Pump([&] { return connect.IsCompleted(); }));
        ASSERT_EQ(on.State(), WebSocketState::Open);
        // The client can be open before the server has recorded the upgrade. Without this second
        // wait, a test could send through a connection the server does not list yet.
        ASSERT_TRUE(Pump([&] { return to.UpgradedCount() == before + 1; }));
    }
    void Open() { Open(*client, server); }

    // Counts plain log and error lines; warnings are not included.
    std::size_t Logged(std::string_view text) const {
        return console.Count(engine::LogType::Log, text) + console.Count(engine::LogType::Error, text);
    }

    // Members are destroyed in reverse order, so the client goes before the server and the
    // Application it runs on.
    testsupport::ScopedSdkReset sdk;
    testsupport::ConsoleCapture console;
    engine::VirtualClock clock;
    engine::Application app{clock};
    LoopbackWebSocketServer server;
    std::unique_ptr<NativeWebSocketClient> client = std::make_unique<NativeWebSocketClient>();
    EventLog log;
};

// --- connecting --------------------------------------------------------------------

TEST_F(NativeWebSocketClientTest, ConnectSendsTheHeadersInOrderAndLogsTheAddressWithoutItsQuery) {
    engine::Task<void> connect = client->ConnectAsync(
        Url(server), WebSocketHeaders{{"Authorization", "Bearer abc"}, {"X-Second", "2"}, {"X-Third", "3"}});
    ASSERT_TRUE(Pump([&] { return connect.IsCompleted() && server.UpgradedCount() == 1; }));
    EXPECT_TRUE(connect.IsCompletedSuccessfully());
    EXPECT_EQ(client->State(), WebSocketState::Open);
    EXPECT_EQ(log.events, std::vector<std::string>{"open"});

    const auto record = server.Connection();
    EXPECT_EQ(record.target, std::string("/chat_server/api/v1/ws/qz?social_id=s1&token=") + kToken);
    std::vector<std::string> ours;
    for (const auto& [name, value] : record.headers) {
        // The WebSocket handshake brings headers of its own, so the list is narrowed to the ones
        // passed in before the order is compared.
        if (name == "Authorization" || name.rfind("X-", 0) == 0) ours.push_back(name + "=" + value);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Authorization=Bearer abc", "X-Second=2", "X-Third=3"}));
    // The path is expected in the line but the query is cut off, because it holds the token.
    EXPECT_EQ(Logged("<NativeWebSocketClient> ConnectAsync called with URL: " + server.Url("/chat_server/api/v1/ws/qz")),
              1u);
}

TEST_F(NativeWebSocketClientTest, FailedConnectsReportThroughOnErrorAndEndClosed) {
    // The server takes a port and is destroyed when the lambda returns, which leaves a port number
    // on which nobody listens.
    const std::uint16_t closedPort = [] {
        LoopbackWebSocketServer gone;
        return gone.Port();
    }();
    LoopbackWebSocketServer refusing;
    refusing.RefuseUpgrades(401, R"({"error":"unauthorized"})");
    const struct {
        const char* name;
        std::function<std::string()> url;
        const char* errorContains;
    } cases[] = {
        {"nobody listens", [&] { return "ws://127.0.0.1:" + std::to_string(closedPort) + "/ws?token=" + kToken; },
         "Connection refused"},
        {"upgrade refused", [&] { return Url(refusing); }, "401"},
        {"not ws", [] { return std::string("http://127.0.0.1:1/ws?token=") + kToken; }, "Invalid URI"},
        {"no host", [] { return std::string("ws:///ws?token=") + kToken; }, "Invalid URI"},
        {"bad port", [] { return std::string("ws://127.0.0.1:99999/ws?token=") + kToken; }, "Invalid URI"},
        {"no scheme", [] { return std::string("127.0.0.1/ws?token=") + kToken; }, "Invalid URI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One client serves all the cases, so this also shows that a failed connect leaves it able
        // to try again. Clearing the events makes the count of one below refer to the current
        // case.
        log.events.clear();
        engine::Task<void> connect = client->ConnectAsync(c.url(), std::nullopt);
        ASSERT_TRUE(Pump([&] { return connect.IsCompleted(); }));
        EXPECT_TRUE(connect.IsCompletedSuccessfully());  // never thrown to the caller
        EXPECT_EQ(client->State(), WebSocketState::Closed);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].rfind("error:Connection Failed: ", 0), 0u) << log.events[0];
        EXPECT_NE(log.events[0].find(c.errorContains), std::string::npos) << log.events[0];
    }
    // One error line per case, including the addresses that are rejected as invalid.
    EXPECT_EQ(console.Count(engine::LogType::Error, "<NativeWebSocketClient> Connection failed: "), std::size(cases));
}

// The log's own handler runs first, hence "open" before the error. The exception then turns the
// connect into a failure, although the server had already upgraded the connection.
TEST_F(NativeWebSocketClientTest, AThrowingOpenHandlerFailsTheConnectAndStartsNoReceiveLoop) {
    client->OnOpen.Add([] { throw std::runtime_error("handler broke"); });
    engine::Task<void> connect = client->ConnectAsync(Url(server), std::nullopt);
    ASSERT_TRUE(Pump([&] { return connect.IsCompleted() && server.UpgradedCount() == 1; }));
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    EXPECT_EQ(log.events, (std::vector<std::string>{"open", "error:Connection Failed: handler broke"}));
    // With a receive loop running, this text would reach the log within the frames that follow.
    server.SendText("unheard");
    app.RunFrames(20, 0);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(NativeWebSocketClientTest, ASecondConnectWhileConnectingDoesNothing) {
    engine::Task<void> first = client->ConnectAsync(Url(server), std::nullopt);
    engine::Task<void> second = client->ConnectAsync(Url(server), std::nullopt);
    // The second call is finished on return, before any frame has run, and leaves the first
    // attempt in progress.
    EXPECT_TRUE(second.IsCompletedSuccessfully());
    EXPECT_EQ(client->State(), WebSocketState::Connecting);
    ASSERT_TRUE(Pump([&] { return first.IsCompleted(); }));
    // Extra frames give an unwanted second connection the chance to show up before the count is
    // checked.
    app.RunFrames(10, 0);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(log.events, std::vector<std::string>{"open"});
}

TEST_F(NativeWebSocketClientTest, AStalledUpgradeFailsAfterFifteenSecondsAndTheNextConnectWorks) {
    server.StallUpgrades();
    engine::Task<void> stalled = client->ConnectAsync(Url(server), std::nullopt);
    // Waits until the request has reached the server, so the clock is moved while the handshake is
    // truly pending.
    ASSERT_TRUE(Pump([&] { return !server.Connection().target.empty(); }));
    // 14.9 s stays just under the limit and the next 0.2 s reach 15.1 s, which brackets the
    // timeout without waiting in real time.
    app.RunFor(14.9, 0.1);
    EXPECT_FALSE(stalled.IsCompleted());
    EXPECT_EQ(client->State(), WebSocketState::Connecting);
    app.RunFor(0.2, 0.1);
    ASSERT_TRUE(stalled.IsCompleted());
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    EXPECT_EQ(log.events,
              std::vector<std::string>{"error:Connection Failed: The opening handshake timed out after 15 s"});

    // The same client connects again, so the timed-out attempt must have left nothing behind that
    // blocks it.
    server.AcceptUpgrades();
    Open();
    EXPECT_EQ(log.events.back(), "open");
}

TEST_F(NativeWebSocketClientTest, SecureConnectionsTrustTheConfiguredAuthorityOnly) {
    testsupport::TempDir dir;
    const auto certificates = testsupport::TestCertificates::Create({"127.0.0.1"});
    const std::string caFile = (dir / "ca.pem").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before a client is given its path.
    std::ofstream(caFile) << certificates.authorityPem;
    LoopbackWebSocketServer secure(LoopbackWebSocketServer::Options{certificates.server});
    secure.SetEcho(true);

    // This client has default settings and does not know the test authority, so the handshake has
    // to fail at certificate verification.
    NativeWebSocketClient untrusting;
    log.Watch(untrusting);
    engine::Task<void> refused = untrusting.ConnectAsync(Url(secure), std::nullopt);
    ASSERT_TRUE(Pump([&] { return refused.IsCompleted(); }));
    EXPECT_EQ(untrusting.State(), WebSocketState::Closed);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_NE(log.events[0].find("certificate verify failed"), std::string::npos) << log.events[0];

    log.events.clear();
    // The authority file is the one difference from the client above, so the success is due to it.
    NativeWebSocketClient trusting(platform::WebSocketSettings{caFile});
    log.Watch(trusting);
    Open(trusting, secure);
    engine::Task<void> send = trusting.SendTextAsync("over tls");
    ASSERT_TRUE(Pump([&] { return log.messages.size() == 1; }));
    EXPECT_TRUE(send.IsCompletedSuccessfully());
    EXPECT_EQ(Text(log.messages[0]), "over tls");
}

TEST_F(NativeWebSocketClientTest, AServerThatStopsListeningRefusesUntilItResumesOnTheSamePort) {
    // The reply names the connection it came through. "ping on 1" further down shows that the
    // refused attempt was not counted as a connection.
    server.SetMessageHandler([](std::size_t connection, const std::string& text) {
        return std::vector<std::string>{text + " on " + std::to_string(connection)};
    });
    server.StopListening();
    engine::Task<void> refused = client->ConnectAsync(Url(server), std::nullopt);
    ASSERT_TRUE(Pump([&] { return refused.IsCompleted(); }));
    EXPECT_EQ(log.Count("error:Connection Failed: "), 1u);

    server.ResumeListening();
    Open();
    engine::Task<void> send = client->SendTextAsync("ping");
    ASSERT_TRUE(Pump([&] { return log.messages.size() == 1; }));
    EXPECT_EQ(Text(log.messages[0]), "ping on 1");
}

// --- receiving ---------------------------------------------------------------------

TEST_F(NativeWebSocketClientTest, MessagesArriveWholeHoweverTheyAreFramed) {
    Open();
    const std::string big100k(100 * 1024, 'k');
    std::string big1m(1024 * 1024, '\0');
    // The repeating alphabet makes lost or swapped pieces visible, which a block of one letter
    // would hide. A chunk of 1024 bytes, for example, is no multiple of 26.
    for (std::size_t i = 0; i < big1m.size(); ++i) big1m[i] = static_cast<char>('a' + i % 26);
    const auto frame = [](std::uint8_t opcode, bool fin, std::string payload) {
        return WsFrame{opcode, fin, 0, std::move(payload)};
    };
    server.SendText(R"({"type":"acked","channel":"team_1"})", 3);
    server.SendBinary(std::string("\x01\x02\x03\x04\x05\x06", 6), 3);
    server.SendText(big100k);
    server.SendText(big1m, 1);
    server.SendBinary(big1m, 7);
    // The final fragment is empty but still ends the message, so "ab" must be delivered. The next
    // frame is a complete message of no bytes and must arrive as an empty one.
    server.SendFrames({frame(WsFrame::Text, false, "ab"), frame(WsFrame::Continuation, true, "")});
    server.SendFrame(frame(WsFrame::Text, true, ""));
    // A binary chunk that starts like a ping header is dropped, first or in the middle.
    server.SendFrames({frame(WsFrame::Binary, false, "\x89xy"), frame(WsFrame::Continuation, false, "AB"),
                       frame(WsFrame::Continuation, false, "\x89zz"), frame(WsFrame::Continuation, true, "CD")});
    // A real control frame between messages, as opposed to the data chunks above that merely begin
    // with the same byte.
    server.SendPing("hb");
    server.SendText("last");
    // Nine deliveries are expected: every text or binary message counts once however many frames
    // it used, and the ping adds none.
    ASSERT_TRUE(Pump([&] { return log.messages.size() == 9; }));
    const std::vector<std::string> expected = {R"({"type":"acked","channel":"team_1"})",
                                               std::string("\x01\x02\x03\x04\x05\x06", 6),
                                               big100k,
                                               big1m,
                                               big1m,
                                               "ab",
                                               "",
                                               "ABCD",
                                               "last"};
    // Comparing inside EXPECT_TRUE prints the index on failure and not strings of up to a
    // megabyte.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Text(log.messages[i]) == expected[i]) << i;
    // The two lines belong to the chunks starting with 0x89 in the ABCD message. The real ping
    // adds no third.
    EXPECT_EQ(Logged("<NativeWebSocketClient> Received ping frame (unexpected)"), 2u);
    // The real ping was answered by the library and never delivered.
    ASSERT_TRUE(Pump([&] {
        for (const auto& f : server.Connection().frames) {
            if (f.opcode == WsFrame::Pong && f.payload == "hb") return true;
        }
        return false;
    }));
    EXPECT_EQ(log.events, std::vector<std::string>{"open"});
}

TEST_F(NativeWebSocketClientTest, AMessageOverTheCapFailsTheConnection) {
    Open();
    // One byte above the limit, the smallest message that has to be refused.
    server.SendText(std::string(NativeWebSocketClient::MaxMessageSize + 1, 'x'));
    ASSERT_TRUE(Pump([&] { return log.Count("close:") == 1; }));
    EXPECT_EQ(log.events.back().rfind("close:WebSocket error: ", 0), 0u) << log.events.back();
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    ASSERT_TRUE(Pump([&] { return server.Connection().closeReceived; }));
    // 1009 is the standard close code for a message that is too big.
    EXPECT_EQ(server.Connection().closeCode, 1009);
}

TEST_F(NativeWebSocketClientTest, AHandlerThatThrowsLosesNoLaterMessage) {
    Open();
    // Added after the log's handler, so both messages are recorded before this one throws. The
    // exception must be caught per message for "two" to get through.
    client->OnMessage.Add([](const std::vector<std::uint8_t>&) { throw std::runtime_error("bad handler"); });
    server.SendText("one");
    server.SendText("two");
    ASSERT_TRUE(Pump([&] { return log.messages.size() == 2; }));
    EXPECT_EQ(console.Count(engine::LogType::Error, "<NativeWebSocketClient> Error in OnMessage handler: bad handler"),
              2u);
}

// --- closing -------------------------------------------------------------------------

TEST_F(NativeWebSocketClientTest, TheServerEndingTheConnectionClosesItOnceWithItsReason) {
    const struct {
        const char* name;
        std::function<void(LoopbackWebSocketServer&)> end;
        std::string reasonPrefix;
        // Close frames give a fixed reason. For broken connections the text after the prefix is
        // not pinned, so those rows check the prefix and that something follows it.
        bool exact;
    } cases[] = {
        {"close without status", [](auto& s) { s.SendClose(std::nullopt); }, "Connection closed by server", true},
        {"normal", [](auto& s) { s.SendClose(1000, "bye"); }, "NormalClosure", true},
        {"going away", [](auto& s) { s.SendClose(1001); }, "EndpointUnavailable", true},
        {"unnamed", [](auto& s) { s.SendClose(4000, "custom"); }, "4000", true},
        {"FIN", [](auto& s) { s.Fin(); }, "Error: ", false},
        {"RST", [](auto& s) { s.Reset(); }, "Error: ", false},
        {"reserved bit", [](auto& s) { s.SendFrame(WsFrame{WsFrame::Text, true, 0x40, "x"}); }, "WebSocket error: ",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own server and transport, so late events from one ending cannot be
        // counted in the next.
        LoopbackWebSocketServer peer;
        auto transport = std::make_unique<NativeWebSocketClient>();
        EventLog events;
        events.Watch(*transport);
        Open(*transport, peer);
        c.end(peer);
        ASSERT_TRUE(Pump([&] { return events.Count("close:") == 1; }));
        // A second close event, for example from the receive loop and the close handling both
        // reporting, would appear in these frames.
        app.RunFrames(20, 0);
        EXPECT_EQ(events.Count("close:"), 1u);
        EXPECT_EQ(events.Count("error:"), 0u);
        // Drops the six characters of "close:" that EventLog puts in front.
        const std::string reason = events.events.back().substr(6);
        if (c.exact) {
            EXPECT_EQ(reason, c.reasonPrefix);
        } else {
            EXPECT_EQ(reason.rfind(c.reasonPrefix, 0), 0u) << reason;
            EXPECT_GT(reason.size(), c.reasonPrefix.size());
        }
        EXPECT_EQ(transport->State(), WebSocketState::Closed);
    }
}

TEST_F(NativeWebSocketClientTest, CloseAsyncSendsANormalCloseAndASecondCallReturnsAtOnce) {
    Open();
    engine::Task<void> close = client->CloseAsync();
    // The state changes inside the call, before any frame runs, and that is what lets the second
    // call see a close in progress and return.
    EXPECT_EQ(client->State(), WebSocketState::Closing);
    engine::Task<void> again = client->CloseAsync();
    EXPECT_TRUE(again.IsCompletedSuccessfully());
    ASSERT_TRUE(Pump([&] { return close.IsCompleted(); }));
    EXPECT_TRUE(close.IsCompletedSuccessfully());
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    const auto record = server.Connection();
    EXPECT_TRUE(record.closeReceived);
    EXPECT_EQ(record.closeCode, 1000);
    EXPECT_EQ(record.closeReason, "Client closed connection");
    // The cancelled loop ends while the handshake is still awaited.
    EXPECT_EQ(log.events, (std::vector<std::string>{"open", "close:Receive loop ended"}));
    // The repeated call must not have gone through the closing steps, so the line appears once.
    EXPECT_EQ(Logged("<NativeWebSocketClient> CloseAsync finished"), 1u);
    EXPECT_TRUE(client->CloseAsync().IsCompletedSuccessfully());

    // The failure is stored in the task and thrown by Result, not by the call itself.
    engine::Task<void> send = client->SendTextAsync("late");
    ASSERT_TRUE(send.IsFaulted());
    EXPECT_THROW(send.Result(), platform::InvalidOperationException);
}

TEST_F(NativeWebSocketClientTest, AnUnansweredCloseGivesUpAfterFifteenSeconds) {
    Open();
    server.SetAnswerClose(false);
    engine::Task<void> close = client->CloseAsync();
    // The server has received the close and stays silent, so what runs out below is the wait for
    // its answer.
    ASSERT_TRUE(Pump([&] { return server.Connection().closeReceived; }));
    app.RunFor(14.9, 0.1);
    EXPECT_FALSE(close.IsCompleted());
    app.RunFor(0.2, 0.1);
    // Giving up is no failure for the caller: the task succeeds, the state is Closed, and the
    // timeout is reported through OnError.
    ASSERT_TRUE(close.IsCompletedSuccessfully());
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    EXPECT_EQ(log.events.back(), "error:Close Error: The closing handshake timed out after 15 s");
}

// Sending before a connect faults the task with the state in its text. Closing is allowed and
// moves the state from None to Closed without events or log lines, as there is nothing to shut
// down.
TEST_F(NativeWebSocketClientTest, CloseAndSendOnANeverConnectedTransport) {
    engine::Task<void> send = client->SendTextAsync("x");
    ASSERT_TRUE(send.IsFaulted());
    try {
        send.Result();
        FAIL() << "the send did not fail";
    } catch (const platform::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "WebSocket is not open. State: None");
    }
    EXPECT_TRUE(client->CloseAsync().IsCompletedSuccessfully());
    EXPECT_EQ(client->State(), WebSocketState::Closed);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(Logged("Closing WebSocket"), 0u);
}

// --- sending -------------------------------------------------------------------------

TEST_F(NativeWebSocketClientTest, OverlappingSendsArriveWholeAndInOrder) {
    Open();
    std::vector<std::string> sent;
    std::vector<engine::Task<void>> sends;
    for (int i = 0; i < 50; ++i) {
        // Lengths grow from 1 to 48854 letters after the number prefix, so short and long sends
        // are mixed and a split or reordered message would not match.
        sent.push_back(std::to_string(i) + ":" + std::string(static_cast<std::size_t>(1 + i * 997), 'a' + i % 26));
        // The sends are started without waiting for the previous one, so the transport has to
        // queue them itself.
        sends.push_back(client->SendTextAsync(sent.back()));
    }
    ASSERT_TRUE(Pump([&] { return server.Messages().size() == sent.size() && sends.back().IsCompleted(); }));
    EXPECT_TRUE(server.Messages() == sent);
    // Every message must travel as one complete text frame, with no continuation frames.
    for (const auto& frame : server.Connection().frames) EXPECT_TRUE(frame.fin && frame.opcode == WsFrame::Text);
    for (const auto& send : sends) EXPECT_TRUE(send.IsCompletedSuccessfully());
}

TEST_F(NativeWebSocketClientTest, SendsQueuedWhenTheConnectionEndsFail) {
    Open();
    // With the server not reading, the data backs up: 64 sends of 256 KiB make 16 MiB.
    server.StopReading();
    std::vector<engine::Task<void>> sends;
    // Enough to fill the socket buffers of both ends, so that sends stay queued.
    for (int i = 0; i < 64; ++i) sends.push_back(client->SendTextAsync(std::string(256 * 1024, 'q')));
    app.RunFrames(5, 0);
    server.Reset();
    // All the tasks must finish, whether sent or failed; one left pending would keep its awaiting
    // code waiting.
    ASSERT_TRUE(Pump([&] {
        for (const auto& send : sends) {
            if (!send.IsCompleted()) return false;
        }
        return true;
    }));
    // The last send is the surest to be still queued at the reset. How many earlier ones got
    // through depends on the buffers, so the error count has just a lower bound.
    EXPECT_TRUE(sends.back().IsFaulted());
    EXPECT_GE(log.Count("error:Send Error: "), 1u);
}

// --- one connection at a time --------------------------------------------------------

TEST_F(NativeWebSocketClientTest, AReconnectFromAnOnCloseHandlerKeepsTheNewConnection) {
    Open();
    // Limits the handler to one reconnect, so a later close would not start another connection.
    bool reconnected = false;
    // The new connect starts while the old connection is still reporting its end. Whatever cleanup
    // follows must leave the new connection and its state alone.
    client->OnClose.Add([&](const std::string&) {
        if (reconnected) return;
        reconnected = true;
        engine::FireAndForget(client->ConnectAsync(Url(server), std::nullopt), "reconnect");
    });
    server.SendClose(1001, "", 1);
    ASSERT_TRUE(Pump([&] { return server.UpgradedCount() == 2 && client->State() == WebSocketState::Open; }));
    // Gives late steps of the old connection time to run before the state and events are checked
    // again.
    app.RunFrames(20, 0);
    EXPECT_EQ(client->State(), WebSocketState::Open);
    EXPECT_EQ(log.events, (std::vector<std::string>{"open", "close:EndpointUnavailable", "open"}));

    // Traffic in both directions on the second connection shows that the transport is really
    // attached to it, beyond what State says.
    server.SendText("to the new one", 2, 2);
    engine::Task<void> send = client->SendTextAsync("from the new one");
    ASSERT_TRUE(Pump([&] { return log.messages.size() == 1 && server.Messages(2).size() == 1; }));
    EXPECT_EQ(Text(log.messages[0]), "to the new one");
    EXPECT_EQ(server.Messages(2)[0], "from the new one");
    EXPECT_TRUE(server.Connection(2).open);
}

TEST_F(NativeWebSocketClientTest, NothingIsRaisedAfterDispose) {
    Open();
    client->Dispose();
    EXPECT_EQ(client->State(), WebSocketState::Open);  // Dispose keeps the state
    server.SendText("after dispose");
    server.SendClose(1000);
    // The server seeing the connection end marks the point after which a stray event could still
    // arrive; the frames that follow would deliver it.
    ASSERT_TRUE(Pump([&] { return !server.Connection().open; }));
    app.RunFrames(20, 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"open"});
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(Logged("<NativeWebSocketClient> Dispose called"), 1u);
}

TEST_F(NativeWebSocketClientTest, DestroyingAnOpenTransportLeavesNoThreadAndNoCallback) {
    // Taken before connecting, so the server's listening side is part of the baseline and the
    // increase comes from the connection.
    const std::size_t before = ThreadCount();
    Open();
    EXPECT_GT(ThreadCount(), before);
    // Leaves a send under way when the client is destroyed. The last line of the test requires its
    // task to finish, successfully or not.
    engine::Task<void> pendingSend = client->SendTextAsync(std::string(1024, 's'));
    client.reset();
    // The joined thread leaves the process's task list a moment after the join.
    EXPECT_TRUE(Pump([&] { return ThreadCount() == before; }));
    // Data for a client that is gone: the handlers must not run, even though frames keep going.
    server.SendText("nobody listens");
    ASSERT_TRUE(Pump([&] { return !server.Connection().open; }));
    app.RunFrames(20, 0);
    EXPECT_EQ(log.events, std::vector<std::string>{"open"});
    EXPECT_TRUE(pendingSend.IsCompleted());
}

}  // namespace
