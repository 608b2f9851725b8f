/*
 * Answers the social API for tests from memory, over a loopback HTTP server. Every request the
 * server hands to its fallback passes through one dispatch function, which checks the signature,
 * records the call and picks a reply: a queued one-shot first, then the first matching route
 * handler. Handlers change a shared state that the test thread can also read and seed, so one
 * mutex guards the state, routes, queues and call log together. Installing the settings points the
 * SDK's hosts here; with TLS it also sets the shared HTTP client's certificate authority, which
 * destruction resets.
 */
#include "support/FakeSocialBackend.h"

#include <fstream>
#include <sstream>

#include "platform/HttpClient.h"
#include "support/SdkState.h"

namespace testsupport {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A leading slash gives an empty first segment, so "/player/s7/detail" becomes "", "player", "s7",
// "detail". A trailing slash adds nothing, so "/player/" splits like "/player". Patterns and
// request paths both go through here, which keeps their segments aligned.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    std::string segment;
    std::istringstream in(path);
    while (std::getline(in, segment, '/')) segments.push_back(segment);
    return segments;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape needs two hex digits after the percent sign: "a%2Fb" becomes "a/b", while "%4" and
// "%zz" are copied unchanged. A plus sign stays a plus.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty map is still a match, of a pattern without captures; only nullopt means no match.
// Literal segments are compared as sent, and captures are decoded after the split, so an encoded
// slash stays inside its segment.
std::optional<std::map<std::string, std::string>> Match(const std::vector<std::string>& pattern,
                                                        const std::vector<std::string>& path) {
    if (pattern.size() != path.size()) return std::nullopt;
    std::map<std::string, std::string> params;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::string& want = pattern[i];
        if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
            // A capture needs text: "/player//detail" has the right number of segments but does
            // not match "/player/{socialId}/detail".
            if (path[i].empty()) return std::nullopt;
            params[want.substr(1, want.size() - 2)] = PercentDecoded(path[i]);
        } else if (want != path[i]) {
            return std::nullopt;
        }
    }
    return params;
}

OrderedJson NewPlayer(const std::string& socialId) {
    return {{"player_name", ""}, {"country", ""},  {"social_id", socialId}, {"profile_picture", ""},
            {"content", ""},     {"status", 0},    {"badge", 0},            {"level", 0},
            {"server_id", 1},    {"team", nullptr}, {"stats", OrderedJson::array()}};
}

std::string SettingsHost(const std::string& httpHost, bool websocket) {
    if (!websocket) return httpHost;
    return (httpHost.rfind("https://", 0) == 0 ? "wss://" : "ws://") + httpHost.substr(httpHost.find("://") + 3);
}

}  // namespace

// --- State ------------------------------------------------------------------------

std::optional<std::string> FakeSocialBackend::State::SocialIdOf(const std::string& userId) const {
    // Players are keyed by social id, so finding an owner takes a scan. If a test seeds two
    // players for one user, the first in string order wins, and "s10" sorts before "s2".
    for (const auto& [socialId, stored] : players) {
        if (stored.ownerUserId == userId) return socialId;
    }
    return std::nullopt;
}

// Takes no lock itself; the caller must hold the backend's, as handlers and WithState do. The
// reference survives later insertions, since map elements do not move.
FakeSocialBackend::StoredPlayer& FakeSocialBackend::State::PlayerOf(const std::string& userId) {
    if (const std::optional<std::string> socialId = SocialIdOf(userId)) return players.at(*socialId);
    const std::string socialId = "s" + std::to_string(nextSocialId++);
    return players[socialId] = StoredPlayer{userId, NewPlayer(socialId)};
}

// --- one-shot replies ------------------------------------------------------------

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Add(ScriptedReply reply) {
    // The mutex is not recursive, so queueing a reply from inside a handler or WithState would
    // deadlock.
    std::lock_guard lock(backend_.mutex_);
    backend_.oneShots_[path_].push_back(std::move(reply));
    return *this;
}

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Reply(int status, std::string body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return Add(std::move(reply));
}

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Drop() {
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Drop;
    return Add(std::move(reply));
}

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Hang() {
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Hang;
    return Add(std::move(reply));
}

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Raw(std::string bytes) {
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Raw;
    reply.body = std::move(bytes);
    return Add(std::move(reply));
}

FakeSocialBackend::OneShots& FakeSocialBackend::OneShots::Hold(int status, std::string body) {
    ScriptedReply reply;
    reply.action = ScriptedReply::Action::Hold;
    reply.status = status;
    reply.body = std::move(body);
    return Add(std::move(reply));
}

// --- the backend ------------------------------------------------------------------

FakeSocialBackend::FakeSocialBackend() : FakeSocialBackend(Options{}) {}

// Members are initialised in declaration order, so the certificates exist before the server
// options copy from them. The fallback captures this and is set in the body, once every member it
// uses is built.
FakeSocialBackend::FakeSocialBackend(Options options)
    : options_(std::move(options)),
      certificates_(options_.tls ? std::optional(TestCertificates::Create({"127.0.0.1"})) : std::nullopt),
      caDir_(options_.tls ? std::make_unique<TempDir>("social-ca") : nullptr),
      server_(LoopbackServer::Options{certificates_ ? std::optional(certificates_->server) : std::nullopt,
                                      options_.secret}) {
    server_.Fallback().Respond([this](const RecordedRequest& request) { return Dispatch(request); });
    AddPlayerRoutes();
    AddTournamentRoutes();
    AddLeaderboardRoutes();
    AddInboxRoutes();
    AddHonorWallRoutes();
    AddTeamRoutes();
}

FakeSocialBackend::~FakeSocialBackend() {
    // The state, routes and mutex are declared after the server and so destroyed before it;
    // stopping first keeps a late request from reaching them.
    server_.Stop();
    if (caDir_) platform::HttpClient::SetSharedSettings({});
}

nlohmann::json FakeSocialBackend::Settings(QuorvaneSocial::QuorvaneEnvironment environment) const {
    return SettingsWith(environment, server_.BaseUrl());
}

nlohmann::json FakeSocialBackend::SettingsWith(QuorvaneSocial::QuorvaneEnvironment environment,
                                               const std::string& here) const {
    const bool production = environment == QuorvaneSocial::QuorvaneEnvironment::Production;
    Json settings = {{"game_id", options_.gameId}, {"game_secret", options_.secret}};
    for (const bool dev : {false, true}) {
        // True for the environment being installed: with Production the plain keys get this host
        // and the "_dev" keys the refusing one, with Development the reverse.
        const std::string host = dev == !production ? here : RefusingHost;
        const std::string suffix = dev ? "_dev" : "";
        settings["social_rest_host" + suffix] = host;
        settings["social_chat_host" + suffix] = SettingsHost(host, true);
        settings["social_web_host" + suffix] = host;
    }
    return settings;
}

void FakeSocialBackend::Install(QuorvaneSocial::QuorvaneEnvironment environment) {
    Load(Settings(environment));
}

void FakeSocialBackend::InstallRefusing(QuorvaneSocial::QuorvaneEnvironment environment) {
    Load(SettingsWith(environment, RefusingHost));
}

void FakeSocialBackend::Load(const nlohmann::json& settings) {
    LoadSocialSettings(settings, options_.gameId, options_.secret);
    if (caDir_) {
        const std::string caFile = (*caDir_ / "authority.pem").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the client is given its path.
        std::ofstream(caFile) << certificates_->authorityPem;
        platform::HttpClient::SetSharedSettings(platform::HttpClientSettings{caFile});
    }
}

// Routes are tried in registration order and the constructor adds its own first, so a handler
// added later for "/player" is never reached; script a one-shot to override a built-in reply.
void FakeSocialBackend::Handle(std::string pattern, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back(Route{Segments(pattern), std::move(handler)});
}

// Returns copies, which stay valid while the server thread records more calls.
std::vector<FakeSocialBackend::Call> FakeSocialBackend::Calls(const std::string& apiPath) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> matching;
    for (const Call& call : calls_) {
        if (call.path == apiPath) matching.push_back(call);
    }
    return matching;
}

ScriptedReply FakeSocialBackend::JsonReply(int status, const nlohmann::ordered_json& body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

ScriptedReply FakeSocialBackend::ErrorReply(int status, const std::string& message) {
    // The error code repeats the HTTP status; a reply where they differ needs its own body.
    return JsonReply(status, {{"error_code", status}, {"msg", message}});
}

bool FakeSocialBackend::Authorized(const RecordedRequest& request) const {
    // Header values must match exactly, so a Content-Type with a charset suffix is refused. The
    // signature covers the same body text that Dispatch parses.
    return request.method == "POST" && request.Header("Content-Type") == "application/json" &&
           request.Header("Content-Encoding") == "gzip" &&
           request.Header("Authorization") == LoopbackSignature(request.body, options_.secret) &&
           request.Header("GameID") == options_.gameId;
}

ScriptedReply FakeSocialBackend::Dispatch(const RecordedRequest& request) {
    Call call;
    const std::string path = request.Path();
    const std::string base = ApiBase;
    const bool api = path.rfind(base, 0) == 0;
    call.path = api ? path.substr(base.size()) : path;
    // With exceptions off, a malformed body yields a discarded value, stored as null so that
    // handlers and tests can inspect it.
    call.body = Json::parse(request.body, nullptr, false);
    if (call.body.is_discarded()) call.body = nullptr;
    if (const Json* user = call.body.is_object() && call.body.contains("user_id") ? &call.body["user_id"] : nullptr;
        user != nullptr && user->is_string()) {
        call.userId = user->get<std::string>();
    }
    call.authorized = Authorized(request);
    call.request = request;

    // Held until the reply is chosen, handler included. A test that sees a call in Calls therefore
    // also sees its state changes, and the handler pointer cannot dangle through a new route.
    // Handlers must use the state they are given, not the backend's locking methods.
    std::lock_guard lock(mutex_);
    const Handler* handler = nullptr;
    if (api) {
        for (const Route& route : routes_) {
            if (auto params = Match(route.segments, Segments(call.path))) {
                call.params = std::move(*params);
                handler = &route.handler;
                break;
            }
        }
    }
    // Recorded before any refusal, so rejected and unknown requests are logged too.
    calls_.push_back(call);
    if (!call.authorized) return ErrorReply(401, "bad signature");
    if (!api) return ErrorReply(404, "no such endpoint");
    // Reached only by authorized API calls, so a badly signed request uses up no scripted reply. A
    // scripted reply skips the handler and leaves the state unchanged.
    if (auto queued = oneShots_.find(call.path); queued != oneShots_.end() && !queued->second.empty()) {
        ScriptedReply reply = std::move(queued->second.front());
        queued->second.erase(queued->second.begin());
        return reply;
    }
    if (handler == nullptr) return ErrorReply(404, "no such endpoint");
    return (*handler)(call, state_);
}

void FakeSocialBackend::AddPlayerRoutes() {
    Handle("/player", [](const Call& call, State& state) {
        // Creates the player on first contact, which is what makes dereferencing SocialIdOf below
        // valid.
        state.PlayerOf(call.userId);
        return JsonReply(200, state.PlayerJson(*state.SocialIdOf(call.userId)));
    });
    Handle("/player/save", [](const Call& call, State& state) {
        StoredPlayer& stored = state.PlayerOf(call.userId);
        // Only these keys can be changed by the client; others, such as "social_id", are ignored.
        // A missing key keeps its old value, while an explicit null overwrites it.
        for (const char* key : {"player_name", "profile_picture", "content", "status", "badge", "level"}) {
            if (call.body.is_object() && call.body.contains(key)) stored.player[key] = call.body[key];
        }
        return JsonReply(200, stored.player);
    });
    Handle("/player/{socialId}/detail", [](const Call& call, State& state) {
        // Looks up by social id and never creates, unlike the two routes above.
        const auto found = state.players.find(call.params.at("socialId"));
        if (found == state.players.end()) return ErrorReply(404, "player not found");
        return JsonReply(200, found->second.player);
    });
}

}  // namespace testsupport
