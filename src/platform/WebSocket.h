#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/CancellationToken.h"
#include "engine/Task.h"

namespace platform {

struct WebSocketSettings {
    // A PEM file of certificate authorities trusted in addition to the system's, for
    // test servers. Peer and host-name checks are always on.
    std::string extraCaFile;
    // The opening and the closing handshake each fail after this many seconds of the
    // engine's unscaled time (virtual in tests); 0 or less waits for ever.
    double handshakeTimeoutSeconds = 15.0;
};

enum class WebSocketMessageType { Text, Binary, Close };

struct WebSocketReceiveResult {
    WebSocketMessageType messageType = WebSocketMessageType::Text;
    std::size_t count = 0;
    bool endOfMessage = false;
    // Close only: the peer's status, absent when its close frame carried none.
    std::optional<int> closeStatus;
    std::string closeStatusDescription;
};

// The peer broke the websocket protocol (or our limits); the connection is gone.
class WebSocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name of a close status ("NormalClosure" for 1000 ...), or its decimal number.
std::string WebSocketCloseStatusText(int status);

// A ws:// or wss:// address taken apart. Userinfo and fragments are refused.
struct WebSocketUrl {
    bool secure = false;
    std::string host;  // without the brackets of an IPv6 literal
    std::uint16_t port = 0;
    std::string target;  // path and query, at least "/"
    bool explicitPort = false;
};
std::optional<WebSocketUrl> ParseWebSocketUrl(std::string_view url);

// One websocket client connection. Each connected socket runs its own I/O context on
// its own thread; every operation is started on the main thread and its task
// completes there, through the live Application's main-thread queue, so the state read
// after an await is the state that await saw.
//
// At most one receive and one close may be outstanding. Sends (and the close frame)
// go out in the order they were made, each frame whole; a send still queued when the
// connection ends fails. A cancelled receive completes at the next frame and the
// socket can receive no more, but it can still send and close.
//
// Failures: a WebSocketException for a protocol violation, OperationCanceledException
// for a cancellation, and std::runtime_error (or InvalidOperationException for a call
// the state does not allow) otherwise. Destruction disposes and joins the I/O thread.
class WebSocket {
public:
    enum class State { None, Connecting, Open, CloseSent, CloseReceived, Closed, Aborted };
    static const char* StateName(State state);

    // Used by sockets made without settings.
    static void SetSharedSettings(WebSocketSettings settings);
    static WebSocketSettings SharedSettings();

    WebSocket();
    explicit WebSocket(WebSocketSettings settings);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Before ConnectAsync. The receive size is what one read from the wire takes in
    // (the socket reads ahead by at most two of them, and receives hand them out in
    // slices of the caller's size); the send size is the buffer that masked frames are
    // written through.
    void SetReceiveBufferSize(std::size_t bytes);
    void SetSendBufferSize(std::size_t bytes);
    // Sent in the order set; a second value for a name replaces the first.
    void SetRequestHeader(std::string name, std::string value);
    // Seconds between keep-alive pings while idle; 0 (the default) sends none.
    void SetKeepAliveInterval(double seconds);
    // A longer incoming message fails the connection (the peer is told 1009).
    void SetMaxMessageSize(std::size_t bytes);

    // Any thread.
    State GetState() const;

    engine::Task<void> ConnectAsync(std::string url, engine::CancellationToken token = {});
    // At most buffer.size() bytes of one frame. The buffer must stay alive until the
    // task completes (it is filled on the main thread, never after a cancellation).
    engine::Task<WebSocketReceiveResult> ReceiveAsync(std::span<std::uint8_t> buffer,
                                                      engine::CancellationToken token = {});
    engine::Task<void> SendAsync(std::span<const std::uint8_t> data, WebSocketMessageType type, bool endOfMessage);
    // Sends the close frame after the queued sends and waits for the peer's.
    engine::Task<void> CloseAsync(int status, std::string description);
    // Drops the connection at once; pending operations fail.
    void Abort();
    // Abort, and the socket can be used no more. Also done by the destructor.
    void Dispose();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
