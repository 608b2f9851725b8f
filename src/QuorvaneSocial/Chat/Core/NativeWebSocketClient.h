#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Interface/IWebSocketClient.h"
#include "engine/CancellationToken.h"
#include "platform/IDisposable.h"
#include "platform/WebSocket.h"

// The chat's websocket transport over the platform socket. Log lines go under
// "NativeWebSocketClient"; every operation, event and log line happens on the main
// thread.
//
// Each ConnectAsync makes a connection of its own: its socket, its receive loop with
// its cancellation source and its reassembly buffer. A loop, a close or a failed
// connect whose connection has since been closed or replaced leaves the state and the
// newer connection alone and raises nothing. Sends go out in the order they were made,
// each frame whole. The opening and the closing handshake fail after 15 s of unscaled
// engine time; an incoming message over 16 MiB fails the connection.
//
// Connect failures never reach the caller: they set Closed and raise OnError.
// Destruction releases what Dispose does (the I/O thread is joined) and raises nothing.
class NativeWebSocketClient final : public IWebSocketClient, public platform::IDisposable {
public:
    static constexpr std::size_t ReceiveBufferSize = 8192;
    static constexpr std::size_t SocketBufferSize = 65536;
    static constexpr std::size_t MaxMessageSize = 16 * 1024 * 1024;

    NativeWebSocketClient();
    // For tests: the platform settings of the sockets this transport makes.
    explicit NativeWebSocketClient(platform::WebSocketSettings settings);
    ~NativeWebSocketClient() override;
    NativeWebSocketClient(const NativeWebSocketClient&) = delete;
    NativeWebSocketClient& operator=(const NativeWebSocketClient&) = delete;

    WebSocketState State() const override;
    engine::Task<void> ConnectAsync(std::string url, std::optional<WebSocketHeaders> headers) override;
    engine::Task<void> CloseAsync() override;
    // Fails with platform::InvalidOperationException when the socket is not open.
    engine::Task<void> SendTextAsync(std::string data) override;
    // Releases the socket and the receive loop; the state stays as it was.
    void Dispose() override;

private:
    struct Connection {
        std::shared_ptr<platform::WebSocket> socket;
        std::optional<engine::CancellationTokenSource> receiveCts;
        std::vector<std::uint8_t> messageBuffer;
    };
    // Lets a suspended operation see, when it resumes, that the transport is gone.
    struct Life {
        NativeWebSocketClient* self;
    };

    engine::Task<void> ReceiveLoopAsync(std::shared_ptr<Connection> connection, engine::CancellationToken token);
    engine::Task<void> HandleCloseAsync(std::shared_ptr<Connection> connection, std::string reason);
    bool IsCurrent(const std::shared_ptr<Connection>& connection) const;
    void SetState(WebSocketState state);
    void RaiseError(const std::string& message);
    void Release();

    platform::WebSocketSettings _settings;
    // Holds the socket of the current connection (null once closed or disposed).
    std::shared_ptr<Connection> _connection;
    WebSocketState _state = WebSocketState::Closed;
    mutable std::mutex _stateLock;
    std::shared_ptr<Life> _life;
};
