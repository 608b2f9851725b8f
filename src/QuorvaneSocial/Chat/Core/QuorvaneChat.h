#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Core/ChatClient.h"
#include "QuorvaneSocial/Chat/Interface/IWebSocketClient.h"
#include "engine/CancellationToken.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

// The one chat connection of the process: the transport and the protocol client over
// it, the signed address, a connect with a 15 s time-out that announces the player on
// its own channel, and after an unexpected loss up to five reconnection attempts with
// growing waits. Log lines go under "QuorvaneChat". Main thread only.
//
// Once made, the client is never disposed here (ResetForTests excepted).
class QuorvaneChat {
public:
    static constexpr int MaxReconnectionAttempts = 5;
    static constexpr int ReconnectionBaseDelayMs = 2000;
    static constexpr int ReconnectionMaxDelayMs = 30000;
    static constexpr double ConnectTimeoutSeconds = 15.0;

    using TransportFactory = std::function<std::shared_ptr<IWebSocketClient>()>;

    QuorvaneChat() = delete;

    // Null before the first initialisation.
    static ChatClient* Client() { return _chatClientInstance.get(); }
    static WebSocketState ConnectionState();
    static bool IsInitialized() { return _isInitialized; }
    static bool IsAttemptingReconnection() { return _isAttemptingReconnection; }
    static int ReconnectionAttempts() { return _reconnectionAttempts; }

    // Every status change of the client: true connected, false lost.
    static inline engine::StaticEvent<bool> OnConnectionStatusChanged;

    // True when the connection is open (also when it already was); never fails.
    static engine::Task<bool> ConnectAsync();

    // Test only: the transport that the next initialisation makes (empty: the native one).
    static void SetTransportFactoryForTests(TransportFactory factory);
    // Test only: back to a new process. The client and its transport are disposed (the
    // transport's thread is joined), every flag cleared, subscribers dropped.
    static void ResetForTests();

private:
    static void InitializeWebSocket();
    static void CleanupResources();
    static std::string GetChatUrl();
    static engine::Task<void> ConnectInternalAsync(std::shared_ptr<ChatClient> client, std::string url,
                                                   std::string authToken);
    static void HandleChatClientError(ChatClient& sender, const ErrorEventArgs& args);
    static void HandleChatClientConnectionStatusChanged(ChatClient& sender, const ConnectionStatusEventArgs& args);
    static void StartReconnectionLoop();
    static engine::Task<void> StartReconnectionLoopAsync();
    static void StartLoopAfterLoss();

    static inline std::shared_ptr<ChatClient> _chatClientInstance;
    static inline std::shared_ptr<IWebSocketClient> _nativeClientInstance;
    static inline bool _isInitialized = false;
    static inline bool _isConnecting = false;
    static inline std::optional<engine::CancellationTokenSource> _connectionCts;
    static inline bool _isAttemptingReconnection = false;
    static inline int _reconnectionAttempts = 0;
    static inline std::optional<engine::CancellationTokenSource> _reconnectionCts;
    static inline bool _explicitDisconnect = false;

    // A loss that the status handler skipped only because a connect was running; that
    // connect starts the loop when it ends without an open connection.
    static inline bool _lossSkippedDuringConnect = false;
    // Which loop is the latest: only it clears the running flag when it ends.
    static inline std::uint64_t _loopGeneration = 0;
    // Bumped by ResetForTests so that routines of an earlier run touch nothing.
    static inline std::uint64_t _epoch = 0;
    static inline std::uint64_t _clientSubscriptions[3] = {0, 0, 0};
    static inline TransportFactory _transportFactory;
};
