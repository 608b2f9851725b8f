#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorvaneSocial/Chat/Interface/WebSocketState.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

// Request headers of a connect, sent in this order.
using WebSocketHeaders = std::vector<std::pair<std::string, std::string>>;

// The chat's one network connection: text frames out, whole messages in. Everything
// here is main-thread only, events included.
class IWebSocketClient {
public:
    virtual ~IWebSocketClient() = default;

    engine::StaticEvent<> OnOpen;
    // The reason the connection ended.
    engine::StaticEvent<const std::string&> OnClose;
    engine::StaticEvent<const std::string&> OnError;
    // One complete message.
    engine::StaticEvent<const std::vector<std::uint8_t>&> OnMessage;

    virtual WebSocketState State() const = 0;
    // Never fails: a failed connect is reported through OnError and State.
    virtual engine::Task<void> ConnectAsync(std::string url, std::optional<WebSocketHeaders> headers) = 0;
    virtual engine::Task<void> CloseAsync() = 0;
    virtual engine::Task<void> SendTextAsync(std::string data) = 0;
};
