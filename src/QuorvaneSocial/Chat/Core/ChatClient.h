#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Interface/IWebSocketClient.h"
#include "QuorvaneSocial/Chat/Model/EventArgs/ChatEventArgs.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/AckPayloadWrapper.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/IncomingMessageWrapper.h"
#include "engine/CancellationToken.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"
#include "platform/IDisposable.h"

// The server did not acknowledge a send in time.
class AcknowledgmentTimeoutException : public std::runtime_error {
public:
    AcknowledgmentTimeoutException() : std::runtime_error("Server acknowledgment timed out") {}
};

// The chat protocol over one websocket transport: one JSON envelope per outgoing
// message, optional waits for the server's acknowledgement, a queue of what was sent
// while the socket was not open (sent again on the next open), and one event per
// incoming message type. Log lines go under "ChatClient". Main thread only; the
// transport's events are expected there too.
//
// Argument errors are std::invalid_argument naming the argument. A send that could not
// go out (other than a JSON error, an acknowledgement time-out or a cancellation) is
// queued again and still fails its caller. All waits are on scaled frame time.
//
// Destruction is Dispose(false) and also drops the transport subscriptions, so no
// transport event reaches a destroyed client; a routine still suspended in it finds it
// gone when it resumes and stops.
class ChatClient final : public platform::IDisposable {
public:
    static constexpr double AckTimeoutSeconds = 10.0;
    static constexpr std::size_t LargeQueue = 50;
    static constexpr int MaxSendTries = 3;
    static constexpr double DrainSpacingSeconds = 0.05;

    explicit ChatClient(std::shared_ptr<IWebSocketClient> webSocketClient);
    ~ChatClient() override;
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    engine::StaticEvent<ChatClient&, const ConnectionStatusEventArgs&> ConnectionStatusChanged;
    engine::StaticEvent<ChatClient&, const ErrorEventArgs&> ErrorOccurred;
    engine::StaticEvent<ChatClient&, const MessageCreatedEventArgs&> MessageCreated;
    engine::StaticEvent<ChatClient&, const MessageUpdatedEventArgs&> MessageUpdated;
    engine::StaticEvent<ChatClient&, const MessageDeletedEventArgs&> MessageDeleted;
    engine::StaticEvent<ChatClient&, const HistoryReceivedEventArgs&> HistoryReceived;
    engine::StaticEvent<ChatClient&, const MessageAcknowledgedEventArgs&> MessageAcknowledged;
    engine::StaticEvent<ChatClient&, const RequestDeniedEventArgs&> RequestDenied;

    WebSocketState ConnectionState() const;
    // Fails like the transport's connect, after reporting it (see the events).
    engine::Task<void> ConnectAsync(std::string url, std::string authToken);
    // Never fails: a failed close is reported through the events.
    engine::Task<void> DisconnectAsync();
    // The acknowledgement, or nullopt when none was waited for or the message was
    // queued. The payload must not be null.
    engine::Task<std::optional<AckPayloadWrapper>> SendMessageAsync(std::string channelId, std::string messageType,
                                                                    nlohmann::ordered_json payload,
                                                                    bool waitForAck = false,
                                                                    engine::CancellationToken cancellationToken = {});
    void Dispose() override;

    // For tests.
    std::size_t PendingCount() const { return _pendingMessages.size(); }
    bool IsProcessingPendingMessages() const { return _processingPendingMessages; }

private:
    struct PendingEntry {
        std::string channelId;
        std::string messageType;
        nlohmann::ordered_json payload;
        std::string sourceEventId;
    };
    struct Life {
        ChatClient* self;
    };

    engine::Task<std::optional<AckPayloadWrapper>> SendInternalAsync(std::string channelId, std::string messageType,
                                                                     nlohmann::ordered_json payload, bool waitForAck,
                                                                     engine::CancellationToken cancellationToken,
                                                                     bool fromDrain);
    engine::Task<void> ProcessPendingMessagesAsync(engine::CancellationToken cancellationToken = {});
    void HandleWebSocketOpen();
    void HandleWebSocketClose(const std::string& reason);
    void HandleWebSocketError(const std::string& errorMessage);
    void HandleWebSocketMessage(const std::vector<std::uint8_t>& messageBytes);
    void ProcessMessageByType(const IncomingMessageWrapper& incomingWrapper);
    void HandleAckMessage(const std::string& channelId, const AckPayloadWrapper& ackWrapper);
    void NotifyConnectionStatusChanged(bool isConnected, const std::string& reason);
    void NotifyError(const std::string& title, const std::string& message);
    void Dispose(bool disposing);
    void Unsubscribe();

    std::shared_ptr<IWebSocketClient> _webSocketClient;
    bool _disposed = false;
    std::deque<PendingEntry> _pendingMessages;
    bool _processingPendingMessages = false;
    std::vector<std::uint64_t> _subscriptions;
    std::shared_ptr<Life> _life;
};
