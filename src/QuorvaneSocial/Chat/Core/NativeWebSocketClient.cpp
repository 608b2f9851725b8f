/*
 * Carries chat text over the platform's websocket and reports through OnOpen, OnMessage, OnError
 * and OnClose. ConnectAsync puts a fresh Connection in place and, once it is open, starts
 * ReceiveLoopAsync, which joins chunks into whole messages. A close noticed by the loop goes
 * through HandleCloseAsync, while CloseAsync serves the caller; both settle the shared state under
 * its lock. Each coroutine copies _life before it first suspends. After an await or an event it
 * must look at life->self, then IsCurrent, before it touches members, since the client may have
 * been destroyed or reconnected meanwhile.
 */
#include "QuorvaneSocial/Chat/Core/NativeWebSocketClient.h"

#include <exception>
#include <span>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "platform/InvalidOperationException.h"

namespace {

constexpr const char* kTag = "NativeWebSocketClient";

using PlatformState = platform::WebSocket::State;

// The query carries the access token: it never reaches a log.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// Rethrowing is the way to reach the text inside an exception_ptr. The pointer must not be null,
// so callers test it first.
std::string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// A handler's failure is logged and goes no further: the transport carries on.
template <typename... Args, typename... Values>
void RaiseContained(const engine::StaticEvent<Args...>& event, const char* handler, const Values&... values) {
    try {
        event.Raise(values...);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Error in ") + handler + " handler: " + e.what(), false);
    } catch (...) {
        // A handler may throw something that is not a std::exception; without this branch it would
        // escape into the coroutine that raised the event.
        QuorvaneLog::LogError(kTag, std::string("Error in ") + handler + " handler: Unknown error", false);
    }
}

}  // namespace

NativeWebSocketClient::NativeWebSocketClient() : NativeWebSocketClient(platform::WebSocket::SharedSettings()) {}

NativeWebSocketClient::NativeWebSocketClient(platform::WebSocketSettings settings)
    : _settings(std::move(settings)), _life(std::make_shared<Life>(Life{this})) {
    // Never connected: every ConnectAsync replaces it.
    _connection = std::make_shared<Connection>();
    // Gives a send made before the first connect a socket whose state it can name in its error,
    // instead of "null".
    _connection->socket = std::make_shared<platform::WebSocket>(_settings);
    _connection->socket->SetKeepAliveInterval(0);
    _connection->receiveCts.emplace();
}

NativeWebSocketClient::~NativeWebSocketClient() {
    // Must come before Release: a coroutine resumed by the cancellation or by the socket's
    // disposal then finds self null and leaves the members alone.
    _life->self = nullptr;
    Release();
}

WebSocketState NativeWebSocketClient::State() const {
    // Returns the state this class last settled, which can differ from the socket's own for a
    // while, as during a close.
    std::lock_guard lock(_stateLock);
    return _state;
}

void NativeWebSocketClient::SetState(WebSocketState state) {
    std::lock_guard lock(_stateLock);
    _state = state;
}

// Compares identity, not content. After _connection has been reset nothing is current, and a null
// argument never matches.
bool NativeWebSocketClient::IsCurrent(const std::shared_ptr<Connection>& connection) const {
    return connection != nullptr && _connection == connection;
}

void NativeWebSocketClient::RaiseError(const std::string& message) {
    // A failing handler must not turn a reported failure into a thrown one.
    RaiseContained(OnError, "OnError", message);
}

engine::Task<void> NativeWebSocketClient::ConnectAsync(std::string url, std::optional<WebSocketHeaders> headers) {
    const std::shared_ptr<Life> life = _life;
    QuorvaneLog::Log(kTag, "ConnectAsync called with URL: " + WithoutQuery(url));
    {
        std::lock_guard lock(_stateLock);
        // The test and the change to Connecting share one lock, so a second call during the
        // handshake returns at once without an error. Closing does not stop a connect: the new
        // connection takes over and the pending CloseAsync finds that it is no longer current.
        if (_state == WebSocketState::Open || _state == WebSocketState::Connecting) co_return;
        _state = WebSocketState::Connecting;
    }
    // A socket still in None has nothing to shut down and is simply dropped. If disposing an old
    // one fails with a std::exception, that is logged and the new connect goes ahead.
    if (_connection && _connection->socket && _connection->socket->GetState() != PlatformState::None) {
        try {
            _connection->socket->Dispose();
        } catch (const std::exception& e) {
            QuorvaneLog::Log(kTag, std::string("Non-critical error disposing old WebSocket: ") + e.what());
        }
    }
    auto connection = std::make_shared<Connection>();
    connection->socket = std::make_shared<platform::WebSocket>(_settings);
    connection->socket->SetReceiveBufferSize(SocketBufferSize);
    connection->socket->SetSendBufferSize(SocketBufferSize);
    connection->socket->SetMaxMessageSize(MaxMessageSize);
    // The headers belong to the opening handshake request, so they have to be set before the
    // socket connects.
    if (headers) {
        for (const auto& [name, value] : *headers) connection->socket->SetRequestHeader(name, value);
    }
    // Published before the await so that CloseAsync can find this connection during the handshake,
    // and so that an older receive loop sees it has been replaced.
    _connection = connection;

    std::exception_ptr failure;
    try {
        co_await connection->socket->ConnectAsync(url);
    } catch (...) {
        failure = std::current_exception();
    }
    // The client may have been destroyed during the handshake; only locals may be used until this
    // has been checked.
    if (!life->self) co_return;
    if (!failure) {
        // Closed while it was connecting: CloseAsync has settled the state already.
        if (!IsCurrent(connection)) co_return;
        // Set before OnOpen, so that a handler asking for State() already sees Open.
        SetState(WebSocketState::Open);
        try {
            // Not contained like the other events: an exception leaving Raise is treated as a
            // failed connect, ending in Closed and OnError with no receive loop started.
            OnOpen.Raise();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!life->self) co_return;
        if (!failure) {
            // A handler may have closed or replaced the connection already.
            if (!IsCurrent(connection)) co_return;
            // The cancellation source exists only from here on, which is why CloseAsync checks for
            // it: a close during the handshake finds none.
            connection->receiveCts.emplace();
            // The loop runs detached, so ConnectAsync completes as soon as the connection is open
            // and not when it ends.
            engine::FireAndForget(ReceiveLoopAsync(connection, connection->receiveCts->Token()), kTag);
            co_return;
        }
    }
    const std::string message = MessageOf(failure);
    QuorvaneLog::LogError(kTag, "Connection failed: " + message, false);
    // A connect that was closed or replaced meanwhile is logged above, but must not overwrite the
    // newer state or raise OnError.
    if (!IsCurrent(connection)) co_return;
    SetState(WebSocketState::Closed);
    RaiseError("Connection Failed: " + message);
}

engine::Task<void> NativeWebSocketClient::ReceiveLoopAsync(std::shared_ptr<Connection> connection,
                                                           engine::CancellationToken token) {
    const std::shared_ptr<Life> life = _life;
    // The reference stays valid across awaits because the coroutine holds the Connection, whose
    // socket pointer is not changed once it has been published.
    platform::WebSocket& socket = *connection->socket;
    std::vector<std::uint8_t> chunk(ReceiveBufferSize);
    connection->messageBuffer.clear();
    bool canceled = false;
    std::exception_ptr escaped;
    try {
        while (!token.IsCancellationRequested() && socket.GetState() == PlatformState::Open) {
            platform::WebSocketReceiveResult result;
            std::exception_ptr failure;
            bool protocolError = false;
            try {
                result = co_await socket.ReceiveAsync(chunk, token);
            } catch (const platform::WebSocketException&) {
                // C++ does not allow co_await inside a catch block, so the failure is kept and
                // dealt with after it, where HandleCloseAsync can be awaited.
                failure = std::current_exception();
                protocolError = true;
            } catch (...) {
                failure = std::current_exception();
            }
            // Comes before the failure is looked at: a loop whose client is gone or whose
            // connection was replaced ends silently, whatever the receive returned.
            if (!life->self || !IsCurrent(connection)) co_return;
            if (failure) {
                // After a cancellation the failed receive is expected, so it is neither logged as
                // an error nor used as the close reason.
                if (token.IsCancellationRequested()) break;
                // Arguments of a co_await are locals: g++ 12 mishandles temporaries there.
                const std::string message = MessageOf(failure);
                std::string reason;
                if (protocolError) {
                    QuorvaneLog::Log(kTag, "WebSocket error: " + message);
                    reason = "WebSocket error: " + message;
                } else {
                    QuorvaneLog::LogError(kTag, "Error during receive: " + message, false);
                    reason = "Error: " + message;
                }
                co_await HandleCloseAsync(connection, reason);
                if (!life->self) co_return;
                // HandleCloseAsync has set Closed by now, so the call after the loop returns at
                // its state check and OnClose is not raised twice.
                break;
            }
            if (result.messageType == platform::WebSocketMessageType::Binary && result.count > 0 && chunk[0] == 0x89) {
                QuorvaneLog::Log(kTag, "Received ping frame (unexpected)");
                continue;
            }
            if (result.messageType == platform::WebSocketMessageType::Close) {
                const std::string status =
                    result.closeStatus ? platform::WebSocketCloseStatusText(*result.closeStatus) : std::string();
                QuorvaneLog::Log(kTag, "Received close frame: {0}", status);
                // A close frame may come without a status code; OnClose then gets the fixed text
                // instead of an empty reason.
                const std::string reason = result.closeStatus ? status : std::string("Connection closed by server");
                co_await HandleCloseAsync(connection, reason);
                if (!life->self) co_return;
                break;
            }
            std::vector<std::uint8_t>& buffer = connection->messageBuffer;
            // Only the first result.count bytes of the chunk belong to this receive. A 20000-byte
            // message needs at least three, for example 8192, 8192 and 3616 bytes, and only the
            // last has endOfMessage set.
            buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(result.count));
            if (!result.endOfMessage) continue;
            // The copy lets the reassembly buffer be emptied before the handlers run, so the next
            // message starts clean whatever they do.
            const std::vector<std::uint8_t> message(buffer);
            buffer.clear();
            RaiseContained(OnMessage, "OnMessage", message);
            if (!life->self || !IsCurrent(connection)) co_return;
        }
    } catch (const engine::OperationCanceledException&) {
        canceled = true;
    } catch (...) {
        escaped = std::current_exception();
    }
    if (!life->self) co_return;
    if (canceled) {
        QuorvaneLog::Log(kTag, "Receive operation cancelled");
    } else if (escaped) {
        const std::string message = MessageOf(escaped);
        QuorvaneLog::LogError(kTag, "Error in receive loop: " + message, false);
        if (IsCurrent(connection)) RaiseError("Receive Error: " + message);
        if (!life->self) co_return;
    }
    // Reached when the loop stopped without a reported close. If CloseAsync cancelled the loop and
    // is still waiting for its handshake, the connection is still current, and OnClose is raised
    // from here with this reason.
    if (IsCurrent(connection) && socket.GetState() != PlatformState::Closed) {
        const std::string reason = "Receive loop ended";
        co_await HandleCloseAsync(connection, reason);
    }
}

engine::Task<void> NativeWebSocketClient::HandleCloseAsync(std::shared_ptr<Connection> connection,
                                                           std::string reason) {
    const std::shared_ptr<Life> life = _life;
    {
        std::lock_guard lock(_stateLock);
        // Checking and setting Closed under one lock lets the first caller alone report the close;
        // later calls for the same connection return here. As the state is Closed before OnClose
        // is raised, a handler can call ConnectAsync straight away.
        if (!IsCurrent(connection) || _state == WebSocketState::Closed) co_return;
        _state = WebSocketState::Closed;
    }
    QuorvaneLog::Log(kTag, "Handling connection close: " + reason);
    RaiseContained(OnClose, "OnClose", reason);
    if (!life->self) co_return;
    // Its own socket, even when a handler has connected anew meanwhile.
    const std::shared_ptr<platform::WebSocket> socket = connection->socket;
    if (socket->GetState() == PlatformState::Closed) co_return;
    std::exception_ptr failure;
    try {
        co_await socket->CloseAsync(1000, "Client closed connection");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life->self) co_return;
    // The close has already been reported through OnClose, so a failed closing handshake is only
    // logged.
    if (failure) QuorvaneLog::Log(kTag, "Non-critical error closing WebSocket: " + MessageOf(failure));
}

engine::Task<void> NativeWebSocketClient::SendTextAsync(std::string data) {
    const std::shared_ptr<Life> life = _life;
    const std::shared_ptr<Connection> connection = _connection;
    if (!connection || !connection->socket) {
        throw platform::InvalidOperationException("WebSocket is not open. State: null");
    }
    // Asks the socket itself and not _state, so a socket that has dropped is noticed even before
    // the receive loop has settled the state.
    const PlatformState state = connection->socket->GetState();
    if (state != PlatformState::Open) {
        throw platform::InvalidOperationException(std::string("WebSocket is not open. State: ") +
                                                  platform::WebSocket::StateName(state));
    }
    std::exception_ptr failure;
    try {
        // The span only points into data. As a by-value parameter, data lives in the coroutine
        // frame until the send has finished.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        co_await connection->socket->SendAsync(bytes, platform::WebSocketMessageType::Text, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (life->self) {
        const std::string message = MessageOf(failure);
        QuorvaneLog::LogError(kTag, "Send error: " + message, false);
        if (IsCurrent(connection)) RaiseError("Send Error: " + message);
    }
    // The caller gets the original exception even if the client is gone or the connection was
    // replaced; OnError is limited to a living client and a current connection.
    std::rethrow_exception(failure);
}

engine::Task<void> NativeWebSocketClient::CloseAsync() {
    const std::shared_ptr<Life> life = _life;
    const std::shared_ptr<Connection> connection = _connection;
    if (!connection || !connection->socket || connection->socket->GetState() == PlatformState::Closed) {
        SetState(WebSocketState::Closed);
        co_return;
    }
    {
        std::lock_guard lock(_stateLock);
        // A second close returns at once and does not wait for the first to finish.
        if (_state == WebSocketState::Closed || _state == WebSocketState::Closing) co_return;
        _state = WebSocketState::Closing;
    }
    const std::shared_ptr<platform::WebSocket> socket = connection->socket;
    std::exception_ptr failure;
    try {
        QuorvaneLog::Log(kTag, "Closing WebSocket...");
        // Cancelled before the handshake, so that the loop takes the end of its receive as
        // intended and not as an error.
        if (connection->receiveCts && !connection->receiveCts->IsCancellationRequested()) {
            connection->receiveCts->Cancel();
        }
        // A socket that is still connecting skips the handshake and is disposed below;
        // ConnectAsync then finds its connection no longer current and stops.
        if (socket->GetState() == PlatformState::Open) {
            co_await socket->CloseAsync(1000, "Client closed connection");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life->self) co_return;
    // A newer connect may have replaced this connection meanwhile: it is left alone.
    const bool current = IsCurrent(connection);
    if (failure) {
        const std::string message = MessageOf(failure);
        QuorvaneLog::LogError(kTag, "Close error: " + message, false);
        if (current) RaiseError("Close Error: " + message);
        if (!life->self) co_return;
    }
    // Asked again, because an OnError handler may have connected anew since the first check.
    if (IsCurrent(connection)) {
        SetState(WebSocketState::Closed);
        _connection.reset();
    }
    // Works on the local pointer, so the old socket is released even when another connection has
    // taken its place.
    socket->Dispose();
    QuorvaneLog::Log(kTag, "CloseAsync finished");
}

void NativeWebSocketClient::Dispose() {
    QuorvaneLog::Log(kTag, "Dispose called");
    try {
        Release();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("Error in Dispose: ") + e.what(), false);
    }
}

void NativeWebSocketClient::Release() {
    // _connection is emptied before anything is cancelled, so a coroutine resumed by Cancel or
    // Dispose no longer counts as current. A second call finds null and does nothing.
    const std::shared_ptr<Connection> connection = std::move(_connection);
    _connection.reset();
    if (!connection) return;
    if (connection->receiveCts) {
        connection->receiveCts->Cancel();
        // The loop keeps its own token, so the source can be dropped here.
        connection->receiveCts.reset();
    }
    if (connection->socket) connection->socket->Dispose();
}
