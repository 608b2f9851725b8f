#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/LoopbackServer.h"

namespace testsupport {

// One websocket frame, as the client sent it or as the server is to send it.
struct WsFrame {
    enum Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };
    std::uint8_t opcode = Text;
    bool fin = true;
    // RSV1..RSV3 as the 0x70 bits of the first header byte; a real server sends none.
    std::uint8_t reservedBits = 0;
    std::string payload;
};

// One connection as the server saw it.
struct WsConnectionRecord {
    std::size_t index = 0;  // 1 for the first accepted, 2 for the next ...
    std::string target;     // path and query of the upgrade request
    HeaderList headers;     // as sent, in the order sent
    bool upgraded = false;
    // Every frame the client sent, control frames included, unmasked.
    std::vector<WsFrame> frames;
    // The data messages, each reassembled from its frames.
    std::vector<std::string> messages;
    bool closeReceived = false;
    std::optional<int> closeCode;
    std::string closeReason;
    bool open = true;  // the TCP connection

    // The first header of that name, ignoring case.
    std::optional<std::string> Header(std::string_view name) const;
};

// A websocket server on 127.0.0.1 and an ephemeral port, with its own I/O thread, for
// tests of the chat transport. It records every connection and frame and lets the test
// send whatever a server might, well-formed or not. Everything is safe to call from the
// test's thread while the server runs; actions on a connection are carried out on the
// server's thread in the order they were asked for.
//
//   testsupport::LoopbackWebSocketServer server;
//   ... connect to server.Url("/ws?token=t") ...
//   app.PumpUntil([&] { return server.UpgradedCount() == 1; }, 5.0);
//   server.SendText(R"({"type":"acked"})", 3);   // in three fragments
//   server.SendClose(1001);
//
// Connection arguments are 1-based indices; 0 means the latest connection.
class LoopbackWebSocketServer {
public:
    struct Options {
        // With an identity the server speaks wss only.
        std::optional<TlsIdentity> tls;
    };

    LoopbackWebSocketServer();
    explicit LoopbackWebSocketServer(Options options);
    ~LoopbackWebSocketServer();
    LoopbackWebSocketServer(const LoopbackWebSocketServer&) = delete;
    LoopbackWebSocketServer& operator=(const LoopbackWebSocketServer&) = delete;

    // "ws://127.0.0.1:<port>" (wss with TLS) followed by the target.
    std::string Url(std::string_view target = "/") const;
    std::uint16_t Port() const;

    // What connections accepted from now on get at the upgrade request.
    void AcceptUpgrades();
    void RefuseUpgrades(int status, std::string body = "");
    // Reads the request and never answers.
    void StallUpgrades();

    // What an upgrade check answers: 101 accepts (then sends `after`, for instance a
    // close frame), another status refuses, `stall` never answers.
    struct UpgradeAnswer {
        int status = 101;
        bool stall = false;
        std::vector<WsFrame> after;
    };
    // Called on the server's thread with each upgrade request (target and headers
    // filled in); it decides in place of the mode above. Empty: the mode decides.
    void SetUpgradeCheck(std::function<UpgradeAnswer(const WsConnectionRecord& request)> check);

    // Sends every data message back whole, with its own opcode.
    void SetEcho(bool echo);
    // Called on the server's thread with each whole text message; each returned text
    // goes back whole. Replaces the previous handler.
    void SetMessageHandler(std::function<std::vector<std::string>(std::size_t connection, const std::string& text)> handler);
    // Whether a client's close frame is answered (by default it is, with its status,
    // and the connection is then closed). Off: recorded only.
    void SetAnswerClose(bool answer);

    std::size_t ConnectionCount() const;
    std::size_t UpgradedCount() const;
    std::size_t OpenCount() const;
    WsConnectionRecord Connection(std::size_t index = 0) const;
    std::vector<std::string> Messages(std::size_t index = 0) const;

    // Split into `fragments` frames of nearly equal size (the first one carrying the
    // opcode, the last one fin).
    void SendText(std::string text, std::size_t fragments = 1, std::size_t index = 0);
    void SendBinary(std::string bytes, std::size_t fragments = 1, std::size_t index = 0);
    // Sent exactly as given.
    void SendFrame(WsFrame frame, std::size_t index = 0);
    void SendFrames(std::vector<WsFrame> frames, std::size_t index = 0);
    void SendPing(std::string payload = "", std::size_t index = 0);
    // Without a code the close frame has no payload at all.
    void SendClose(std::optional<int> code, std::string reason = "", std::size_t index = 0);
    // Ends the TCP stream (FIN) after what was queued, without a close frame.
    void Fin(std::size_t index = 0);
    // Resets the TCP connection (RST) at once.
    void Reset(std::size_t index = 0);
    // Reads nothing more from the client, so its sends back up.
    void StopReading(std::size_t index = 0);

    // The port stays the server's: ResumeListening listens on it again.
    void StopListening();
    void ResumeListening();

    // Closes every connection; the destructor does it too.
    void Stop();

    struct Impl;  // the Beast side, in the .cpp only

private:
    std::unique_ptr<Impl> impl_;
};

// A plain synchronous websocket client straight on Beast, as the yardstick that the
// transport's round trips are measured against. Throws on any failure.
class PlainWebSocketEchoClient {
public:
    explicit PlainWebSocketEchoClient(std::uint16_t port);
    ~PlainWebSocketEchoClient();
    PlainWebSocketEchoClient(const PlainWebSocketEchoClient&) = delete;
    PlainWebSocketEchoClient& operator=(const PlainWebSocketEchoClient&) = delete;

    // Sends the text as one frame and reads the whole reply; returns its size.
    std::size_t RoundTrip(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
