/*
 * Checks the parts of the WebSocket code that need no connection: taking an address apart, naming
 * close statuses and naming states. The first two are tables, so a new case is one more row, and
 * the state test also looks at a socket that was never connected.
 */
#include "platform/WebSocket.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(WebSocketTest, AddressesAreTakenApartOrRefused) {
    const struct {
        const char* url;
        std::optional<platform::WebSocketUrl> parsed;
    } cases[] = {
        {"ws://127.0.0.1:8080/ws/qz?social_id=1&token=t", platform::WebSocketUrl{false, "127.0.0.1", 8080,
                                                                               "/ws/qz?social_id=1&token=t", true}},
        {"WSS://chat.example.test/a", platform::WebSocketUrl{true, "chat.example.test", 443, "/a", false}},
        {"ws://host", platform::WebSocketUrl{false, "host", 80, "/", false}},
        {"ws://host?x=1", platform::WebSocketUrl{false, "host", 80, "/?x=1", false}},
        {"ws://[::1]:9000/p", platform::WebSocketUrl{false, "::1", 9000, "/p", true}},
        {"wss://[2001:db8::7]/", platform::WebSocketUrl{true, "2001:db8::7", 443, "/", false}},
        {"http://host/", std::nullopt},
        {"host/ws", std::nullopt},
        {"ws://", std::nullopt},
        {"ws:///path", std::nullopt},
        {"ws://host:0/", std::nullopt},
        {"ws://host:65536/", std::nullopt},
        {"ws://host:80a/", std::nullopt},
        {"ws://host:/", std::nullopt},
        {"ws://user@host/", std::nullopt},
        {"ws://host/a#frag", std::nullopt},
        {"ws://[::1/", std::nullopt},
        {"ws://[nothex]/", std::nullopt},
        {"ws://bad host/", std::nullopt},
        {"ws://host/a b", std::nullopt},
        {"ws://host/a\r\nX: y", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = platform::ParseWebSocketUrl(c.url);
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
        // Both sides are empty here, as the assertion above made sure they agree; going on would
        // read an empty optional.
        if (!parsed) continue;
        EXPECT_EQ(parsed->secure, c.parsed->secure);
        EXPECT_EQ(parsed->host, c.parsed->host);
        EXPECT_EQ(parsed->port, c.parsed->port);
        EXPECT_EQ(parsed->target, c.parsed->target);
        EXPECT_EQ(parsed->explicitPort, c.parsed->explicitPort);
    }
}

TEST(WebSocketTest, CloseStatusesHaveTheirNamesAndOthersTheirNumber) {
    // The last two rows have no name, so their digits come back as text: 1004 lies among the named
    // statuses and 4000 far above them.
    const std::pair<int, const char*> cases[] = {
        {1000, "NormalClosure"},      {1001, "EndpointUnavailable"}, {1002, "ProtocolError"},
        {1003, "InvalidMessageType"}, {1005, "Empty"},               {1007, "InvalidPayloadData"},
        {1008, "PolicyViolation"},    {1009, "MessageTooBig"},       {1010, "MandatoryExtension"},
        {1011, "InternalServerError"}, {1004, "1004"},               {4000, "4000"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(platform::WebSocketCloseStatusText(status), text);
}

TEST(WebSocketTest, StatesHaveThePlatformNames) {
    using State = platform::WebSocket::State;
    // StateName gives C strings, so the characters are compared rather than the pointers.
    EXPECT_STREQ(platform::WebSocket::StateName(State::None), "None");
    EXPECT_STREQ(platform::WebSocket::StateName(State::CloseReceived), "CloseReceived");
    EXPECT_STREQ(platform::WebSocket::StateName(State::Aborted), "Aborted");
    platform::WebSocket fresh;
    EXPECT_EQ(fresh.GetState(), State::None);
}

}  // namespace
