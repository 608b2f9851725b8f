#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"
#include "support/LoopbackWebSocketServer.h"

namespace testsupport {

// The chat server as its clients see it, on the loopback websocket server, for tests
// of the chat over real sockets.
//
// It upgrades only "/chat_server/api/v1/ws/qz?social_id=S&token=T" carrying
// "Authorization: Bearer T" with a token that checks out: three base64url parts, the
// header exactly {"alg":"HS256","typ":"JWT"}, signed with HMAC-SHA256 under the
// secret, claims sub, iss (the game id), iat, exp in that order, exp - iat = 31104000
// and iat the test clock's seconds (up to a few seconds of handshake before it);
// anything else gets 401. Every envelope is recorded per connection and acknowledged
// as its rule says (by default at once); "history_requested" (any case) is answered
// with the channel's scripted page as "history_delivered". The test pushes whatever a
// server pushes.
//
//   testsupport::FakeChatServer chat;
//   chat.Install(QuorvaneSocial::QuorvaneEnvironment::Development);
//   chat.SetClockSeconds(clock.UtcNowMs() / 1000);
//   ... QuorvaneChat::ConnectAsync() ...
//   app.PumpUntil([&] { return chat.Envelopes().size() == 1; }, 10);
//   chat.Push("message_created", "player_s1", {{"id", "m1"}, {"payload_type", "kick"}});
//
// Connection arguments are 1-based; 0 means the latest connection.
class FakeChatServer {
public:
    static constexpr const char* Path = "/chat_server/api/v1/ws/qz";
    static constexpr std::int64_t TokenLifetime = 31104000;

    struct Options {
        std::string gameId = "social-game-1";
        std::string secret = "5ec12e7c0ffee0ddba11c0de5ec12e7c0ffee0ddba11c0de5ec12e7c0ffee0dd";
    };

    enum class UpgradeMode {
        Accept,
        Refuse,           // 401 to every upgrade
        AcceptThenClose,  // upgrades, then closes at once with 1008
        Stall,            // reads the request and never answers
    };

    enum class AckMode {
        Ack,           // one ack on the envelope's channel
        OtherChannel,  // the right id on another channel
        Twice,         // the ack sent twice
        Hold,          // kept until ReleaseHeld
        Never,
        Deny,          // "denied" with the rule's reason
    };
    struct AckRule {
        AckMode mode = AckMode::Ack;
        std::string reason;
    };

    struct Envelope {
        std::string text;  // as it came
        std::optional<std::string> id;
        std::optional<std::string> type;
        std::optional<std::string> channel;
        nlohmann::json payload;
    };

    // One upgrade request and what it was told.
    struct Attempt {
        std::string target;
        std::optional<std::string> socialId;
        std::optional<std::string> token;
        bool tokenValid = false;
        int status = 0;  // 101 upgraded, 401, or 0 when stalled
    };

    FakeChatServer();
    explicit FakeChatServer(Options options);
    FakeChatServer(const FakeChatServer&) = delete;
    FakeChatServer& operator=(const FakeChatServer&) = delete;

    // "ws://127.0.0.1:<port>": the chat host.
    std::string Host() const;
    // Loads settings with the game id and secret and the chat host of `environment` at
    // this server (the other environment's at a port where nothing listens), rebuilds
    // the endpoint tables and gives a live SDK core the game id and secret.
    void Install(QuorvaneSocial::QuorvaneEnvironment environment) const;
    // The same over other settings, such as the social backend's, whose chat hosts it
    // replaces: the chat and the backend serve one test.
    void Install(QuorvaneSocial::QuorvaneEnvironment environment, const nlohmann::json& baseSettings) const;
    // The test clock's UTC seconds, which a token's "iat" must match.
    void SetClockSeconds(std::int64_t seconds) { clockSeconds_ = seconds; }

    void SetUpgradeMode(UpgradeMode mode);
    std::vector<Attempt> Attempts() const;
    std::size_t AttemptCount() const;
    // Down: listening stops and every connection ends; Up: listening again on the port.
    void GoDown();
    void ComeUp();

    std::vector<Envelope> Envelopes(std::size_t connection = 0) const;
    // Only those of a type (exact).
    std::vector<Envelope> EnvelopesOfType(const std::string& type, std::size_t connection = 0) const;

    // The rule for envelopes of a type on a channel (empty channel: any channel).
    void SetAckRule(const std::string& type, const std::string& channel, AckRule rule);
    // Sends every held acknowledgement, newest first when `reverse`.
    void ReleaseHeld(bool reverse = false);
    std::size_t HeldCount() const;
    // The page a "history_requested" on the channel gets: the HistoryDelivered payload.
    void SetHistoryPage(const std::string& channel, nlohmann::json page);

    // A pushed envelope {"type": type, "channel": channel, "payload": payload}.
    void Push(const std::string& type, const std::string& channel, nlohmann::json payload,
              std::size_t connection = 0);
    void SendRaw(std::string text, std::size_t connection = 0);
    void SendRawBinary(std::string bytes, std::size_t connection = 0);

    LoopbackWebSocketServer& Socket() { return server_; }

private:
    struct Held {
        std::size_t connection;
        std::string text;
    };

    LoopbackWebSocketServer::UpgradeAnswer Check(const WsConnectionRecord& request);
    std::vector<std::string> OnMessage(std::size_t connection, const std::string& text);

    Options options_;
    std::atomic<std::int64_t> clockSeconds_{0};
    mutable std::mutex mutex_;
    UpgradeMode mode_ = UpgradeMode::Accept;
    std::vector<Attempt> attempts_;
    std::map<std::size_t, std::vector<Envelope>> envelopes_;
    std::map<std::pair<std::string, std::string>, AckRule> rules_;
    std::vector<Held> held_;
    std::map<std::string, nlohmann::json> history_;
    LoopbackWebSocketServer server_;
};

}  // namespace testsupport
