#pragma once

#include <cstdint>
#include <string>
#include <utility>

class BaseData;

// One request waiting in the SDK core's send queue: the backend path and the body.
class QuorvaneRequest {
public:
    QuorvaneRequest() = default;
    // The record serialised with every member, null ones as null.
    QuorvaneRequest(std::string url, const BaseData& record);
    QuorvaneRequest(std::string url, std::string data) : url(std::move(url)), data(std::move(data)) {}

    // The backend path, such as "/v3/event".
    std::string url;
    std::string data;
    // Delivery attempts so far, and the Unix ms of the latest.
    int tryCount = 0;
    std::int64_t lastTryTS = 0;
    // The latest attempt got no answer at all (no connection).
    bool isOffline = false;
    // The HTTP status of the latest answer; 0 before one arrived.
    int statusCode = 0;

    bool operator==(const QuorvaneRequest&) const = default;
};
