#pragma once

#include <cstdint>

// The transport's own connection state, distinct from the platform socket's.
enum class WebSocketState : std::int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

// The state's name as log lines write it ("Open", "Closed" ...).
inline const char* WebSocketStateName(WebSocketState state) {
    switch (state) {
        case WebSocketState::Connecting:
            return "Connecting";
        case WebSocketState::Open:
            return "Open";
        case WebSocketState::Closing:
            return "Closing";
        case WebSocketState::Closed:
            return "Closed";
    }
    return "Unknown";
}
