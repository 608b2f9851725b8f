#pragma once

#include <cstdint>

// The transport's own connection state, distinct from the platform socket's.
enum class WebSocketState : std::int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };
