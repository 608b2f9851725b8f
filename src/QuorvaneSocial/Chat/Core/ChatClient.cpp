/*
 * Turns a WebSocket transport into a chat connection: outgoing payloads are wrapped in JSON
 * envelopes with a fresh ID, and incoming frames are decoded, checked and raised as typed events.
 * A message sent while the socket is not open waits in a queue, which the next open event drains
 * with retries. A send that wants an acknowledgment listens on the client's own
 * MessageAcknowledged event for its ID, so the receive path is what completes it. Coroutines that
 * suspend here copy the shared Life record first and check its self pointer before touching the
 * client again, because the destructor clears that pointer.
 */
#include "QuorvaneSocial/Chat/Core/ChatClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Chat/Core/ChatWait.h"
#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "QuorvaneSocial/Chat/Model/Wrapper/OutgoingMessageWrapper.h"
#include "QuorvaneSocial/Core/ExceptionCause.h"
#include "engine/Application.h"
#include "engine/Scheduler.h"
#include "platform/Guid.h"

namespace {

constexpr const char* kTag = "ChatClient";

void Log(const std::string& message) { QuorvaneLog::Log(kTag, message); }
void LogError(const std::string& message) { QuorvaneLog::LogError(kTag, message, false); }

std::string MessageOf(const std::exception_ptr& failure) { return QuorvaneSocial::Core::ExceptionCause::MessageOf(failure); }

// Bytes that are not UTF-8 become U+FFFD, one per byte that starts no valid sequence.
std::string DecodeUtf8(const std::vector<std::uint8_t>& bytes) {
    // The result goes to the JSON parser, which rejects ill-formed UTF-8; with the replacement,
    // one stray byte inside a string does not cost the whole message.
    std::string text;
    text.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        // The smallest code point that needs this many bytes; a smaller result means an overlong
        // form.
        std::uint32_t min = 0;
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
        }
        // A sequence running past the end is refused here, and the loop below tests valid before
        // it reads, so no byte beyond the buffer is touched. A length of 0 means a stray
        // continuation byte or an impossible lead byte.
        bool valid = length != 0 && i + length <= size;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC, the euro sign.
        std::uint32_t code = length == 0 ? 0 : lead & (0x7F >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 AF decodes to
        // 0x2F, below the minimum of 0x80, so it is not taken as "/".
        if (valid && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (!valid) {
            text += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character that starts right after the bad byte
            // is still found: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        i += length;
    }
    return text;
}

// The first `count` characters of valid UTF-8 text, never splitting a sequence.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    // Each round takes one lead byte and then its continuation bytes. With a count of 2, "aéb" is
    // cut after three bytes, as "é" takes two. A count beyond the text returns all of it.
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx; counting the others counts the characters.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Callers choose keep as limit minus 3, so that the dots fit within the limit: with 50 and 47, a
// text of 50 characters stays whole and one of 51 becomes 47 plus "...".
std::string Cut(const std::string& text, std::size_t limit, std::size_t keep) {
    if (CharacterCount(text) <= limit) return text;
    return FirstCharacters(text, keep) + "...";
}

// Without a "?" find returns npos, and substr then yields the whole URL.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

// Requires a transport, so the other methods can use _webSocketClient without a null check. The
// handlers capture the raw this pointer and must therefore be removed before the client goes away.
ChatClient::ChatClient(std::shared_ptr<IWebSocketClient> webSocketClient) : _life(std::make_shared<Life>(Life{this})) {
    if (!webSocketClient) throw std::invalid_argument("webSocketClient");
    _webSocketClient = std::move(webSocketClient);
    // Unsubscribe pairs these tokens with their events by position; keep the order and the count
    // of four in step with it.
    _subscriptions = {
        _webSocketClient->OnOpen.Add([this] { HandleWebSocketOpen(); }),
        _webSocketClient->OnClose.Add([this](const std::string& reason) { HandleWebSocketClose(reason); }),
        _webSocketClient->OnError.Add([this](const std::string& message) { HandleWebSocketError(message); }),
        _webSocketClient->OnMessage.Add([this](const std::vector<std::uint8_t>& bytes) { HandleWebSocketMessage(bytes); }),
    };
}

// Dispose(false) only marks the client as disposed and does not close the socket; an owner that
// wants it closed calls Dispose() first. Clearing self last tells suspended coroutines, which hold
// their own reference to the Life record, that the client is gone.
ChatClient::~ChatClient() {
    Dispose(false);
    Unsubscribe();
    _life->self = nullptr;
}

void ChatClient::Unsubscribe() {
    // The list holds four tokens only until the first call clears it, so calling this from both
    // Dispose and the destructor is harmless.
    if (!_webSocketClient || _subscriptions.size() != 4) return;
    _webSocketClient->OnOpen.Remove(_subscriptions[0]);
    _webSocketClient->OnClose.Remove(_subscriptions[1]);
    _webSocketClient->OnError.Remove(_subscriptions[2]);
    _webSocketClient->OnMessage.Remove(_subscriptions[3]);
    _subscriptions.clear();
}

WebSocketState ChatClient::ConnectionState() const { return _webSocketClient->State(); }

// Success raises nothing here: listeners learn of the connection through HandleWebSocketOpen. A
// failure is told twice, through the events and by the exception rethrown to the awaiter.
engine::Task<void> ChatClient::ConnectAsync(std::string url, std::string authToken) {
    if (url.empty()) throw std::invalid_argument("url");
    if (authToken.empty()) throw std::invalid_argument("authToken");
    // The query carries the access token.
    Log("ConnectAsync called with URL: " + WithoutQuery(url));
    if (ConnectionState() == WebSocketState::Open) {
        Log("Already connected.");
        co_return;
    }
    // Taken before the wait: the client may be destroyed while the connection is being made, and
    // from then on only what the coroutine itself holds may be used.
    const std::shared_ptr<Life> life = _life;
    const std::shared_ptr<IWebSocketClient> transport = _webSocketClient;
    WebSocketHeaders headers{{"Authorization", "Bearer " + authToken}};
    std::exception_ptr failure;
    try {
        engine::Task<void> connect = transport->ConnectAsync(std::move(url), std::move(headers));
        co_await connect;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // With the client gone there is nobody left to raise events on, but the awaiter still gets the
    // exception.
    if (life->self) {
        const std::string message = MessageOf(failure);
        LogError("Connection failed: " + message);
        NotifyError("Connection Failed", message);
        NotifyConnectionStatusChanged(false, "Connection Exception");
    }
    std::rethrow_exception(failure);
}

// Unlike ConnectAsync, this does not rethrow a failed close: it is reported through the events
// only, and the awaiter sees a normal end.
engine::Task<void> ChatClient::DisconnectAsync() {
    const WebSocketState state = ConnectionState();
    if (state == WebSocketState::Closed || state == WebSocketState::Closing) co_return;
    const std::shared_ptr<Life> life = _life;
    const std::shared_ptr<IWebSocketClient> transport = _webSocketClient;
    std::exception_ptr failure;
    try {
        engine::Task<void> close = transport->CloseAsync();
        co_await close;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !life->self) co_return;
    const std::string message = MessageOf(failure);
    LogError("Disconnection error - " + message);
    NotifyError("Disconnection Error", message);
    NotifyConnectionStatusChanged(false, "Disconnection Exception");
}

engine::Task<std::optional<AckPayloadWrapper>> ChatClient::SendMessageAsync(std::string channelId,
                                                                            std::string messageType,
                                                                            nlohmann::ordered_json payload,
                                                                            bool waitForAck,
                                                                            engine::CancellationToken cancellationToken) {
    // The last argument marks a new message rather than a resend, which decides where it is queued
    // and whether a failed send is queued again.
    return SendInternalAsync(std::move(channelId), std::move(messageType), std::move(payload), waitForAck,
                             std::move(cancellationToken), false);
}

// Has three outcomes: the acknowledgment, nullopt, or an exception. Nullopt stands for a send that
// did not ask for an acknowledgment, for a message that was queued, and for a client destroyed
// while the text was being sent. The token ends only the wait for the acknowledgment; it is not
// handed to the transport's send.
engine::Task<std::optional<AckPayloadWrapper>> ChatClient::SendInternalAsync(std::string channelId,
                                                                             std::string messageType,
                                                                             nlohmann::ordered_json payload,
                                                                             bool waitForAck,
                                                                             engine::CancellationToken cancellationToken,
                                                                             bool fromDrain) {
    if (channelId.empty()) throw std::invalid_argument("channelId");
    if (messageType.empty()) throw std::invalid_argument("messageType");
    if (payload.is_null()) throw std::invalid_argument("payload");

    // This ID travels as the envelope's Id, and the acknowledgment must name it as its
    // SourceEventId.
    const std::string sourceEventId = platform::NewGuid();
    if (ConnectionState() != WebSocketState::Open) {
        PendingEntry entry{channelId, messageType, payload, sourceEventId};
        // A resend that finds the socket closed goes back where it was, ahead of newer
        // messages, so the queue keeps the order they were sent in.
        if (fromDrain) {
            _pendingMessages.push_front(std::move(entry));
        } else {
            _pendingMessages.push_back(std::move(entry));
        }
        Log("WebSocket not open, message queued: " + messageType + " to " + channelId);
        if (_pendingMessages.size() > LargeQueue) {
            Log(fmt::format("Pending messages queue is large: {0} messages", _pendingMessages.size()));
        }
        // While the socket is connecting or closing, the message is queued without an error event.
        if (ConnectionState() == WebSocketState::Closed) {
            NotifyError("Send Error", "Not connected to the server. Message queued for delivery after reconnection.");
        }
        co_return std::nullopt;
    }

    const std::shared_ptr<Life> life = _life;
    const std::shared_ptr<IWebSocketClient> transport = _webSocketClient;
    // Copies of the source complete the same task: the handler below holds one, while this
    // coroutine waits on the other.
    std::optional<engine::TaskCompletionSource<AckPayloadWrapper>> ackSource;
    if (waitForAck) ackSource.emplace();
    engine::StaticEvent<ChatClient&, const MessageAcknowledgedEventArgs&>::Token ackHandler = 0;
    std::uint64_t timer = 0;
    bool timedOut = false;
    std::exception_ptr failure;
    // The kind settles what follows a failure. Json raises an error event and is not queued, as
    // the same payload would fail again. Timeout is only logged, because the text had already been
    // handed over. Other raises an event and may put the message back in the queue.
    enum class Kind { Json, Timeout, Other } kind = Kind::Other;
    std::optional<AckPayloadWrapper> result;
    try {
        OutgoingMessageWrapper envelope;
        envelope.Id = sourceEventId;
        envelope.Type = messageType;
        envelope.Channel = channelId;
        envelope.Payload = payload;
        // Strict: text that is not UTF-8 fails the send as a writing error.
        const std::string text = envelope.ToJson().dump();
        Log("Sending " + messageType + " to " + channelId + " with ID: " + sourceEventId);
        if (waitForAck) {
            engine::TaskCompletionSource<AckPayloadWrapper> source = *ackSource;
            // Added before the send, so an acknowledgment that arrives while the send is still
            // finishing is not missed.
            ackHandler = MessageAcknowledged.Add([source, channelId, sourceEventId](
                                                     ChatClient&, const MessageAcknowledgedEventArgs& args) mutable {
                try {
                    const std::string ackSourceId = args.AckInfo.SourceEventId.value_or("");
                    Log("Received ack for channel " + args.ChannelId + ", client message ID: " + ackSourceId +
                        ", message ID: " + sourceEventId);
                    // Every waiting send hears every acknowledgment, so both the channel and the
                    // ID must match; with two sends in flight, each handler picks out its own.
                    if (args.ChannelId == channelId && args.AckInfo.SourceEventId == sourceEventId) {
                        source.TrySetResult(args.AckInfo);
                    }
                } catch (const std::exception& e) {
                    LogError(std::string("Error in ack handler: ") + e.what());
                }
            });
        }
        engine::Task<void> send = transport->SendTextAsync(text);
        co_await send;
        // The timeout starts only once the text is sent, so a slow send does not use it up.
        if (waitForAck && life->self) {
            engine::CancellationTokenSource linked =
                engine::CancellationTokenSource::CreateLinkedTokenSource(cancellationToken, engine::CancellationToken{});
            // Both the timer and the caller end the wait through the linked token; this flag tells
            // the two apart afterwards. It is shared because the timer's callback may run when
            // this block has already been left.
            auto fired = std::make_shared<bool>(false);
            // Scaled frame time: the wait holds while the game is paused.
            if (engine::Application* app = engine::Application::Current()) {
                timer = app->GetScheduler().AddTimer(AckTimeoutSeconds, engine::TimeKind::Scaled, [linked, fired]() mutable {
                    *fired = true;
                    linked.Cancel();
                });
            }
            try {
                const engine::CancellationToken linkedToken = linked.Token();
                engine::Task<AckPayloadWrapper> wait =
                    QuorvaneSocial::Chat::Core::WaitWithToken(ackSource->Task(), linkedToken);
                AckPayloadWrapper ack = co_await wait;
                result = std::move(ack);
            } catch (const engine::OperationCanceledException&) {
                // A cancellation by the caller wins even when the timer has fired too; only a pure
                // timeout becomes AcknowledgmentTimeoutException.
                if (!*fired || cancellationToken.IsCancellationRequested()) throw;
                timedOut = true;
            }
            if (timedOut) {
                LogError("Acknowledgment timed out for message ID: " + sourceEventId);
                throw AcknowledgmentTimeoutException();
            }
            Log("Successfully received ack for message ID: " + sourceEventId);
        }
    } catch (const nlohmann::json::exception&) {
        failure = std::current_exception();
        kind = Kind::Json;
    } catch (const AcknowledgmentTimeoutException&) {
        failure = std::current_exception();
        kind = Kind::Timeout;
    } catch (...) {
        failure = std::current_exception();
    }
    // Done on every path and before the check of self, since it needs only the Application. After
    // an early acknowledgment the timer would otherwise keep running for nothing.
    if (timer != 0) {
        if (engine::Application* app = engine::Application::Current()) app->GetScheduler().CancelTimer(timer);
    }
    // The event belonged to the client and went with it, so the handler must not be removed here.
    if (!life->self) {
        if (failure) std::rethrow_exception(failure);
        co_return result;
    }
    // Each waiting send adds a handler of its own; left in place, they would pile up and be called
    // for every later acknowledgment.
    if (ackHandler != 0) MessageAcknowledged.Remove(ackHandler);
    if (!failure) co_return result;

    const std::string message = MessageOf(failure);
    switch (kind) {
        case Kind::Json:
            LogError("JSON Serialization Error - " + message);
            NotifyError("Serialization Error", message);
            break;
        case Kind::Timeout:
            LogError("Timeout waiting for acknowledgment for message ID: " + sourceEventId);
            break;
        // Finds out whether the failure was a cancellation: a message its caller gave up on must
        // not be sent later.
        case Kind::Other: {
            LogError("Failed to send message - " + message);
            NotifyError("Send Error", message);
            bool canceled = false;
            try {
                std::rethrow_exception(failure);
            } catch (const engine::OperationCanceledException&) {
                canceled = true;
            } catch (...) {
            }
            // A resend is not queued here because the drain loop still holds its entry and counts
            // the tries. Self is tested again because a listener of the error event may have
            // destroyed the client.
            if (!canceled && !fromDrain && life->self) {
                _pendingMessages.push_back(PendingEntry{channelId, messageType, payload, sourceEventId});
            }
            break;
        }
    }
    // Thrown even when the message was queued again, so a caller that reacts by sending it anew
    // may have it delivered twice.
    std::rethrow_exception(failure);
}

// Sends the queue from its front, one message at a time, until it is empty, the socket leaves Open
// or the token is canceled. Resends do not wait for acknowledgments.
engine::Task<void> ChatClient::ProcessPendingMessagesAsync(engine::CancellationToken cancellationToken) {
    // One drain at a time: a second would interleave its messages with the first. If the socket
    // closes and reopens while this one waits, the new call returns here and the running loop
    // carries on.
    if (_processingPendingMessages) co_return;
    _processingPendingMessages = true;
    const std::shared_ptr<Life> life = _life;
    std::exception_ptr failure;
    try {
        while (!cancellationToken.IsCancellationRequested() && !_pendingMessages.empty()) {
            if (ConnectionState() != WebSocketState::Open) break;
            PendingEntry entry = std::move(_pendingMessages.front());
            _pendingMessages.pop_front();
            int tries = 0;
            while (tries < MaxSendTries) {
                Log(fmt::format("Attempt {0}: Sending queued message: {1} to {2}", tries + 1, entry.messageType,
                                entry.channelId));
                bool sent = false;
                std::string error;
                try {
                    // If the socket has closed meanwhile, this call puts the message back at the
                    // front and returns normally. It then counts as sent here, and the state check
                    // at the top ends the loop unless the socket is open again.
                    engine::Task<std::optional<AckPayloadWrapper>> resend = SendInternalAsync(
                        entry.channelId, entry.messageType, entry.payload, false, cancellationToken, true);
                    co_await resend;
                    sent = true;
                } catch (const std::exception& e) {
                    error = e.what();
                }
                if (!life->self) co_return;
                if (sent) break;
                ++tries;
                LogError(fmt::format("Retry {0} failed: {1}", tries, error));
                // The wait doubles with each failure: 2 seconds after the first, 4 after the
                // second, 8 after the third. It also runs after the last failure, before the
                // message is dropped.
                engine::Task<void> backOff = engine::Delay(std::pow(2.0, tries), cancellationToken);
                co_await backOff;
                if (!life->self) co_return;
            }
            if (tries == MaxSendTries) {
                LogError("Message dropped after 3 retries: " + entry.messageType);
                NotifyError("Send Error", "Failed to send message after multiple retries.");
            }
            engine::Task<void> spacing = engine::Delay(DrainSpacingSeconds, cancellationToken);
            co_await spacing;
            if (!life->self) co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after an exception too, such as a canceled delay; a flag left set would block every
    // later drain.
    if (life->self) _processingPendingMessages = false;
    if (failure) std::rethrow_exception(failure);
}

// Listeners hear of the connection before the queue starts to move, and one that disposes of the
// client in that event keeps the drain from starting. The drain is not awaited, so this handler
// does not wait for the queue.
void ChatClient::HandleWebSocketOpen() {
    NotifyConnectionStatusChanged(true, "");
    if (!_life->self || _disposed) return;
    engine::FireAndForget(ProcessPendingMessagesAsync(), kTag);
}

void ChatClient::HandleWebSocketClose(const std::string& reason) { NotifyConnectionStatusChanged(false, reason); }

void ChatClient::HandleWebSocketError(const std::string& errorMessage) {
    NotifyError("WebSocket Error", errorMessage);
    const WebSocketState state = ConnectionState();
    // When the socket is already closing or closed, the status change is left to
    // HandleWebSocketClose, so that listeners are not told twice.
    if (state != WebSocketState::Closed && state != WebSocketState::Closing) {
        NotifyConnectionStatusChanged(false, "WebSocket Error Occurred");
    }
}

// Works in two stages. Failures while reading the envelope are logged and, when an exception was
// thrown, raised as ErrorOccurred; failures while acting on a valid envelope are only logged.
// Neither kind of std::exception reaches the transport that raised the event.
void ChatClient::HandleWebSocketMessage(const std::vector<std::uint8_t>& messageBytes) {
    if (messageBytes.empty()) {
        LogError("Received empty message");
        return;
    }
    IncomingMessageWrapper incoming;
    try {
        std::string hex;
        for (std::size_t i = 0; i < std::min<std::size_t>(10, messageBytes.size()); ++i) {
            if (i != 0) hex += "-";
            // Two digits per byte joined by dashes: a message starting with {"type" is logged as
            // 7B-22-74-79-70-65-22 and so on.
            hex += fmt::format("{:02X}", messageBytes[i]);
        }
        Log("Received message bytes (first 10): " + hex);
        const std::string text = DecodeUtf8(messageBytes);
        // A cheap test before parsing. It is exact about both ends, so even a line feed after the
        // closing brace makes the message count as non-JSON.
        if (text.empty() || text.front() != '{' || text.back() != '}') {
            LogError("Received non-JSON message: " + Cut(text, 50, 47));
            return;
        }
        Log("Received: " + Cut(text, 200, 197));
        const nlohmann::json json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            LogError("Received message with invalid format");
            return;
        }
        incoming = IncomingMessageWrapper::FromJson(json);
        // From here on Type and Channel are known to be set and not empty; ProcessMessageByType
        // and the handlers below dereference them without asking again.
        if (!incoming.Type || incoming.Type->empty()) {
            LogError("Received message with missing type");
            return;
        }
        if (!incoming.Channel || incoming.Channel->empty()) {
            LogError("Received message with missing channel");
            return;
        }
    } catch (const nlohmann::json::exception& e) {
        LogError(std::string("JSON Deserialization Error - ") + e.what());
        NotifyError("Message Parse Error", e.what());
        return;
    } catch (const std::exception& e) {
        LogError(std::string("Error handling received message - ") + e.what());
        NotifyError("Message Handling Error", e.what());
        return;
    }
    try {
        ProcessMessageByType(incoming);
    } catch (const std::exception& e) {
        LogError("Error processing message of type " + *incoming.Type + ": " + e.what());
    } catch (...) {
        LogError("Error processing message of type " + *incoming.Type + ": unknown error");
    }
}

// Matches the type regardless of letter case. A known type with a null payload is dropped
// silently, and without listeners the payload is not even decoded, so a malformed one then goes
// unnoticed. A decoding failure is caught and logged by HandleWebSocketMessage.
void ChatClient::ProcessMessageByType(const IncomingMessageWrapper& incomingWrapper) {
    const std::string type = ChatWireType::ToLower(*incomingWrapper.Type);
    const std::string& channel = *incomingWrapper.Channel;
    const nlohmann::json& payload = incomingWrapper.Payload;
    if (type == ChatWireType::MessageCreated) {
        if (payload.is_null() || MessageCreated.Empty()) return;
        MessageCreated.Raise(*this, MessageCreatedEventArgs{channel, MessageContentPayload::FromJson(payload)});
    } else if (type == ChatWireType::MessageUpdated) {
        if (payload.is_null() || MessageUpdated.Empty()) return;
        MessageUpdated.Raise(*this, MessageUpdatedEventArgs{channel, MessageContentPayload::FromJson(payload)});
    } else if (type == ChatWireType::MessageDeleted) {
        if (payload.is_null() || MessageDeleted.Empty()) return;
        MessageDeleted.Raise(*this, MessageDeletedEventArgs{channel, DeletedMessagePayload::FromJson(payload)});
    } else if (type == ChatWireType::Acked) {
        if (payload.is_null()) return;
        // No test for listeners here, as an acknowledgment can belong to either of two events;
        // HandleAckMessage picks one and tests it.
        HandleAckMessage(channel, AckPayloadWrapper::FromJson(payload));
    } else if (type == ChatWireType::Denied) {
        if (payload.is_null() || RequestDenied.Empty()) return;
        RequestDenied.Raise(*this, RequestDeniedEventArgs{channel, DeniedPayload::FromJson(payload)});
    } else {
        Log("Received unhandled message type: " + *incomingWrapper.Type);
    }
}

// An acknowledgment that carries history goes to HistoryReceived alone. It never reaches
// MessageAcknowledged, so it cannot complete a send that waits for its acknowledgment.
void ChatClient::HandleAckMessage(const std::string& channelId, const AckPayloadWrapper& ackWrapper) {
    if (ChatWireType::Is(ackWrapper.PayloadType, ChatWireType::HistoryDelivered)) {
        if (ackWrapper.Payload.is_null() || HistoryReceived.Empty()) return;
        HistoryReceived.Raise(*this, HistoryReceivedEventArgs{channelId, HistoryDeliveredPayload::FromJson(ackWrapper.Payload)});
        return;
    }
    if (MessageAcknowledged.Empty()) return;
    try {
        MessageAcknowledged.Raise(*this, MessageAcknowledgedEventArgs{channelId, ackWrapper});
    } catch (const std::exception& e) {
        LogError(std::string("Error invoking MessageAcknowledged: ") + e.what());
    }
}

// A listener's std::exception stops here. In ConnectAsync it would otherwise take the place of the
// connection error about to be rethrown.
void ChatClient::NotifyConnectionStatusChanged(bool isConnected, const std::string& reason) {
    if (ConnectionStatusChanged.Empty()) return;
    try {
        ConnectionStatusChanged.Raise(*this, ConnectionStatusEventArgs{isConnected, reason});
    } catch (const std::exception& e) {
        LogError(std::string("Error in ConnectionStatusChanged handler: ") + e.what());
    }
}

void ChatClient::NotifyError(const std::string& title, const std::string& message) {
    if (ErrorOccurred.Empty()) return;
    try {
        ErrorOccurred.Raise(*this, ErrorEventArgs{title, message});
    } catch (const std::exception& e) {
        LogError(std::string("Error in ErrorOccurred handler: ") + e.what());
    }
}

void ChatClient::Dispose() { Dispose(true); }

// Only the first call has an effect. With disposing set it also closes the socket and discards the
// queued messages, which are then not delivered.
void ChatClient::Dispose(bool disposing) {
    if (_disposed) return;
    if (disposing && _webSocketClient) {
        // Comes before the close, so the closing that follows raises no events on this client.
        Unsubscribe();
        const WebSocketState state = _webSocketClient->State();
        if (state == WebSocketState::Open || state == WebSocketState::Connecting) {
            // Not observed: the transport is released right after.
            engine::Task<void> close = _webSocketClient->CloseAsync();
            (void)close;
        }
        // Being disposable is optional for a transport; one without the interface is simply
        // released with its last owner.
        if (auto* disposable = dynamic_cast<platform::IDisposable*>(_webSocketClient.get())) disposable->Dispose();
        _pendingMessages.clear();
    }
    _disposed = true;
}
