/*
 * Plays the chat server for a client under test on top of a loopback WebSocket server. A handshake
 * passes through Check, which judges the address and token and records an attempt; after that each
 * message passes through OnMessage, which records an envelope and picks the answer from the ack
 * rules. Modes, rules and history pages are read when a handshake or message arrives, so they must
 * be set before it. That state, the records and the held replies are shared under mutex_.
 */
#include "support/FakeChatServer.h"

#include <algorithm>
#include <cctype>

#include <openssl/evp.h>

#include "support/JwtChecker.h"
#include "support/SdkState.h"

namespace testsupport {

namespace {

using Json = nlohmann::ordered_json;

// Nothing listens on port 1.
constexpr const char* kNowhere = "ws://127.0.0.1:1";
// Check compares the decoded token header with this text byte for byte, so key order and spacing
// count too.
constexpr const char* kHeader = R"({"alg":"HS256","typ":"JWT"})";
// A handshake may reach the server a little after the token was made.
constexpr std::int64_t kIatSlack = 5;

// The unsigned char parameter matters, because tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Gives no value if a '%' lacks two hex digits after it: "a%2Fb" becomes "a/b", while "a%2" and
// "%zz" fail. A '+' stays a plus and is not turned into a space.
std::optional<std::string> PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Maps the URL alphabet back to the standard one and restores the '=' padding, because
// EVP_DecodeBlock takes whole groups of four characters.
std::optional<std::string> DecodeBase64Url(std::string part) {
    std::replace(part.begin(), part.end(), '-', '+');
    std::replace(part.begin(), part.end(), '_', '/');
    while (part.size() % 4 != 0) part.push_back('=');
    std::string out(part.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
    if (length < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so one byte is taken off per '='.
    // "QQ" is padded to "QQ==", decodes to 3 bytes and is cut to the single byte "A".
    for (auto it = part.rbegin(); it != part.rend() && *it == '='; ++it) --size;
    out.resize(size);
    return out;
}

std::string Ack(const std::string& channel, const std::string& type, const std::string& id) {
    return Json{{"type", "acked"},
                {"channel", channel},
                {"payload", {{"payload_type", type}, {"source_event_id", id}}}}
        .dump();
}

}  // namespace

FakeChatServer::FakeChatServer() : FakeChatServer(Options{}) {}

FakeChatServer::FakeChatServer(Options options) : options_(std::move(options)) {
    // Both handlers capture this, so the object must stay at its address while the server can call
    // them.
    server_.SetUpgradeCheck([this](const WsConnectionRecord& request) { return Check(request); });
    server_.SetMessageHandler(
        [this](std::size_t connection, const std::string& text) { return OnMessage(connection, text); });
}

std::string FakeChatServer::Host() const { return "ws://127.0.0.1:" + std::to_string(server_.Port()); }

void FakeChatServer::Install(QuorvaneSocial::QuorvaneEnvironment environment) const {
    Install(environment, nlohmann::json::object());
}

void FakeChatServer::Install(QuorvaneSocial::QuorvaneEnvironment environment,
                             const nlohmann::json& baseSettings) const {
    const bool production = environment == QuorvaneSocial::QuorvaneEnvironment::Production;
    // The round trip through text turns the settings into the ordered JSON type. Anything but an
    // object is replaced by an empty one, and the keys set below override those of the base
    // settings.
    Json settings = baseSettings.is_object() ? Json::parse(baseSettings.dump()) : Json::object();
    settings["game_id"] = options_.gameId;
    settings["game_secret"] = options_.secret;
    // Only the host of the chosen environment leads here; the other leads nowhere, so a client
    // that picks the wrong one cannot connect by accident.
    settings["social_chat_host"] = production ? Host() : kNowhere;
    settings["social_chat_host_dev"] = production ? kNowhere : Host();
    LoadSocialSettings(settings, options_.gameId, options_.secret);
}

LoopbackWebSocketServer::UpgradeAnswer FakeChatServer::Check(const WsConnectionRecord& request) {
    Attempt attempt;
    attempt.target = request.target;
    const std::string prefix = std::string(Path) + "?social_id=";
    const std::size_t tokenAt = request.target.find("&token=");
    if (request.target.rfind(prefix, 0) == 0 && tokenAt != std::string::npos) {
        attempt.socialId = PercentDecode(request.target.substr(prefix.size(), tokenAt - prefix.size()));
        // 7 is the length of "&token=". The token is taken as it stands, without percent decoding.
        attempt.token = request.target.substr(tokenAt + 7);
    }
    // The token must come last in the address and appear again, unchanged, in the Authorization
    // header. The checks for a value come first because the later ones dereference the token.
    bool valid = attempt.socialId && !attempt.socialId->empty() && attempt.token && !attempt.token->empty() &&
                 attempt.token->find('&') == std::string::npos &&
                 request.Header("Authorization") == "Bearer " + *attempt.token;
    if (valid) {
        const std::optional<CheckedJwt> jwt = CheckJwt(*attempt.token, options_.secret);
        const std::optional<std::string> header = jwt ? DecodeBase64Url(jwt->parts[0]) : std::nullopt;
        const std::vector<std::string> keys{"sub", "iss", "iat", "exp"};
        // The order of these conditions matters: the list of claim keys is compared before the
        // claims are read, so all four are known to exist. The comparison also fixes their order
        // and refuses extra claims.
        valid = jwt && jwt->signatureValid && jwt->base64UrlOnly && header == kHeader && jwt->claimKeys == keys &&
                jwt->claims["sub"].is_string() && jwt->claims["iss"] == options_.gameId &&
                jwt->claims["iat"].is_number_integer() && jwt->claims["exp"].is_number_integer();
        if (valid) {
            const std::int64_t iat = jwt->claims["iat"].get<std::int64_t>();
            const std::int64_t exp = jwt->claims["exp"].get<std::int64_t>();
            const std::int64_t now = clockSeconds_.load();
            // The lifetime must match exactly, and iat may lie up to kIatSlack seconds back but
            // not ahead: with now at 100, 95 to 100 pass, 94 and 101 do not.
            valid = exp - iat == TokenLifetime && iat <= now && iat >= now - kIatSlack;
        }
    }
    attempt.tokenValid = valid;

    LoopbackWebSocketServer::UpgradeAnswer answer;
    // The token is judged before the lock is taken; only the mode and the list of attempts need
    // it.
    std::lock_guard lock(mutex_);
    // Stall wins over a bad token, and its attempt keeps status 0 because no answer is sent. A bad
    // token gets 401 even in AcceptThenClose mode.
    if (mode_ == UpgradeMode::Stall) {
        answer.stall = true;
        attempt.status = 0;
    } else if (mode_ == UpgradeMode::Refuse || !valid) {
        answer.status = 401;
    } else if (mode_ == UpgradeMode::AcceptThenClose) {
        WsFrame close;
        close.opcode = WsFrame::Close;
        // A close payload starts with the status in two bytes, high byte first: 0x03F0 is 1008,
        // and the reason follows as text. The explicit length 2 keeps exactly those bytes.
        close.payload = std::string("\x03\xF0", 2) + "Policy Violation";
        answer.after.push_back(std::move(close));
    }
    if (!answer.stall) attempt.status = answer.status;
    attempts_.push_back(std::move(attempt));
    return answer;
}

std::vector<std::string> FakeChatServer::OnMessage(std::size_t connection, const std::string& text) {
    Envelope envelope;
    envelope.text = text;
    // With exceptions off, broken JSON gives a discarded value that is not an object, so the
    // envelope is still recorded, with its text alone.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_object()) {
        if (json.contains("id") && json["id"].is_string()) envelope.id = json["id"].get<std::string>();
        if (json.contains("type") && json["type"].is_string()) envelope.type = json["type"].get<std::string>();
        if (json.contains("channel") && json["channel"].is_string()) envelope.channel = json["channel"].get<std::string>();
        if (json.contains("payload")) envelope.payload = json["payload"];
    }
    std::lock_guard lock(mutex_);
    // Recorded before the next check, so tests also see messages that get no reply for want of an
    // id, type or channel.
    envelopes_[connection].push_back(envelope);
    if (!envelope.id || !envelope.type || !envelope.channel) return {};
    const std::string& id = *envelope.id;
    const std::string& channel = *envelope.channel;
    std::string reply;
    if (Lower(*envelope.type) == "history_requested") {
        // A channel without a page set gets an empty one with has_more false, so a history request
        // does not depend on SetHistoryPage.
        const auto page = history_.find(channel);
        const Json delivered = page == history_.end() ? Json{{"messages", Json::array()}, {"has_more", false}}
                                                      : Json(page->second);
        reply = Json{{"type", "acked"},
                     {"channel", channel},
                     {"payload",
                      {{"payload_type", "history_delivered"},
                       {"source_event_id", id},
                       {"payload", delivered}}}}
                    .dump();
    } else {
        reply = Ack(channel, *envelope.type, id);
    }
    AckRule rule;
    // A rule for this very channel goes before the one stored under the empty channel, which
    // covers the rest of that type. With neither, the default AckRule applies. The type is matched
    // as sent, unlike the lower-cased history check above.
    auto found = rules_.find({*envelope.type, channel});
    if (found == rules_.end()) found = rules_.find({*envelope.type, ""});
    if (found != rules_.end()) rule = found->second;
    switch (rule.mode) {
        case AckMode::Ack:
            return {reply};
        case AckMode::OtherChannel:
            // The id is right but the channel is not: a message on "a" is acknowledged on
            // "a_other".
            return {Ack(channel + "_other", *envelope.type, id)};
        case AckMode::Twice:
            return {reply, reply};
        case AckMode::Hold:
            // The connection is kept with the reply, so a later release reaches the one that
            // asked.
            held_.push_back({connection, reply});
            return {};
        case AckMode::Never:
            return {};
        case AckMode::Deny:
            return {Json{{"type", "denied"},
                         {"channel", channel},
                         {"payload", {{"reason", rule.reason}, {"source_event_id", id}}}}
                        .dump()};
    }
    return {};
}

void FakeChatServer::SetUpgradeMode(UpgradeMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

std::vector<FakeChatServer::Attempt> FakeChatServer::Attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

std::size_t FakeChatServer::AttemptCount() const {
    std::lock_guard lock(mutex_);
    return attempts_.size();
}

// Listening ends before the connections are reset, so a client that reconnects at once finds
// nobody there. Connections are numbered from 1.
void FakeChatServer::GoDown() {
    server_.StopListening();
    for (std::size_t i = 1; i <= server_.ConnectionCount(); ++i) server_.Reset(i);
}

void FakeChatServer::ComeUp() { server_.ResumeListening(); }

std::vector<FakeChatServer::Envelope> FakeChatServer::Envelopes(std::size_t connection) const {
    std::lock_guard lock(mutex_);
    // 0 stands for the latest connection, whose number equals the count.
    if (connection == 0) connection = server_.ConnectionCount();
    const auto found = envelopes_.find(connection);
    return found == envelopes_.end() ? std::vector<Envelope>{} : found->second;
}

std::vector<FakeChatServer::Envelope> FakeChatServer::EnvelopesOfType(const std::string& type,
                                                                      std::size_t connection) const {
    std::vector<Envelope> out;
    // Envelopes takes the lock and returns a copy, so no lock is needed here and moving entries
    // out leaves the records intact. An envelope without a type matches nothing.
    for (Envelope& envelope : Envelopes(connection)) {
        if (envelope.type == type) out.push_back(std::move(envelope));
    }
    return out;
}

void FakeChatServer::SetAckRule(const std::string& type, const std::string& channel, AckRule rule) {
    std::lock_guard lock(mutex_);
    // A second rule for the same type and channel replaces the first.
    rules_[{type, channel}] = std::move(rule);
}

void FakeChatServer::ReleaseHeld(bool reverse) {
    std::vector<Held> held;
    {
        // The held replies are swapped out under the lock and sent after it is released, so
        // sending does not block the handlers. A reply held in the meantime waits for the next
        // release.
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    if (reverse) std::reverse(held.begin(), held.end());
    for (Held& entry : held) server_.SendText(std::move(entry.text), 1, entry.connection);
}

std::size_t FakeChatServer::HeldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void FakeChatServer::SetHistoryPage(const std::string& channel, nlohmann::json page) {
    std::lock_guard lock(mutex_);
    history_[channel] = std::move(page);
}

// Sends an event that answers no message, so it carries no source_event_id and passes by the ack
// rules.
void FakeChatServer::Push(const std::string& type, const std::string& channel, nlohmann::json payload,
                          std::size_t connection) {
    server_.SendText(Json{{"type", type}, {"channel", channel}, {"payload", Json(payload)}}.dump(), 1, connection);
}

// The text goes out as given, which lets a test send malformed JSON or envelopes with fields left
// out.
void FakeChatServer::SendRaw(std::string text, std::size_t connection) { server_.SendText(std::move(text), 1, connection); }

void FakeChatServer::SendRawBinary(std::string bytes, std::size_t connection) {
    server_.SendBinary(std::move(bytes), 1, connection);
}

}  // namespace testsupport
