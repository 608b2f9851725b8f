#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace testsupport {

// The social backend as its clients see it, on a LoopbackServer, for tests of the
// social SDK over real sockets.
//
// Every request is checked as the backend checks it: a POST with the four headers
// (Content-Type, Content-Encoding, Authorization, GameID), Authorization the HMAC of the
// body under the secret and GameID the game id; otherwise it gets 401 with
// {"error_code":401,"msg":"bad signature"}. The caller is the body's "user_id".
//
// Requests are answered by API path (the path after ApiBase, as sent): first the path's
// one-shot scripted replies, in order, one per request; then the handler whose pattern
// matches the path; a path with neither gets 404 with an error body. Handlers run on the
// server's thread under the one state lock; tests read and seed the same state with
// WithState. The server's own exact routes (Server().Route) win over all of this, which
// is how a test adds an unsigned health check at "/".
//
//   testsupport::FakeSocialBackend backend;
//   backend.Install(QuorvaneSocial::QuorvaneEnvironment::Production);
//   backend.Script("/player").Reply(500, R"({"error_code":9,"msg":"down"})").Hang();
//   backend.WithState([](auto& state) { state.players["s7"] = {"user-7", {{"social_id", "s7"}}}; });
//   ... start the request, app.PumpUntil([&] { return backend.Calls("/player").size() == 1; }, 10) ...
//   EXPECT_EQ(backend.Calls("/player")[0].body["user_id"], "user-1");
//
// A feature's state goes into State and its handlers into the constructor, next to the
// player's.
//
// The team routes (FakeSocialBackendTeams.cpp) play the team, war and cooperative-event
// rules over State: an open team takes a joining player as a member, a closed one as a
// request (role 0) that a leader or co-leader accepts or rejects; managing a team
// (changing it, its members, its requests) takes a leader or co-leader who outranks
// the member concerned; a leaving leader hands over to the first co-leader (else the
// first member) and the last one out ends the team. A wrong body (a key missing or of
// the wrong JSON type) gets 400; a move the rules refuse gets 403 (not allowed), 404
// (no such team, member, event, war) or 409 (not now), each with an error body. Other
// players' moves are made by sending as another user (QuorvaneCore's userId) or by
// changing State with WithState.
class FakeSocialBackend {
public:
    static constexpr const char* ApiBase = "/proxy/api/v1";
    // Where the hosts of the environment not installed point: nothing listens there.
    static constexpr const char* RefusingHost = "http://127.0.0.1:1";

    struct Options {
        std::string gameId = "social-game-1";
        std::string secret = "5ec12e7c0ffee0ddba11c0de5ec12e7c0ffee0ddba11c0de5ec12e7c0ffee0dd";
        // https with a fresh test certificate authority, which Install makes the
        // shared HTTP client trust (until the backend goes).
        bool tls = false;
    };

    struct StoredPlayer {
        std::string ownerUserId;
        nlohmann::ordered_json player;
    };

    // One tournament run the backend knows. A Completed (2) run refuses scores with 500
    // and {"error_code":4003,"msg":"Tournament has ended"}, as the real one does.
    struct TournamentRun {
        int tournamentId = 0;
        int scheduleId = 0;
        std::int64_t startDate = 0;
        std::int64_t endDate = 0;
        int state = 1;  // Pending 0, Running 1, Completed 2
    };
    // Each score as it arrived: one per "/tournament/score" request, one per entry of a
    // "/tournament/scores" batch (batches are numbered from 1 across both paths, order
    // is the place in the batch).
    struct ReceivedScore {
        std::string userId;
        int tournamentId = 0;
        int scheduleId = 0;
        int score = 0;
        std::optional<std::int64_t> date;  // a batch entry's "date"
        bool online = false;
        int batch = 0;
        int order = 0;
    };
    struct TournamentEntry {  // a join or a claim
        std::string userId;
        int tournamentId = 0;
        int scheduleId = 0;
        int segmentId = 0;  // joins only
    };
    struct TournamentsState {
        std::int64_t serverTime = 1798761600;
        std::vector<TournamentRun> runs;  // on offer ("/tournament/all", "/tournament/init")
        std::vector<TournamentEntry> joins;
        std::vector<ReceivedScore> scores;
        int batches = 0;
        // By user id: the finished runs whose results wait ("/tournament/result").
        std::map<std::string, std::vector<TournamentRun>> results;
        std::vector<TournamentEntry> claims;
        // By (tournament, schedule): the matches added, as sent.
        std::map<std::pair<int, int>, std::vector<nlohmann::json>> matches;

        const TournamentRun* Find(int tournamentId, int scheduleId) const;
        // The score values received for a run, in order.
        std::vector<int> ScoresOf(int tournamentId, int scheduleId) const;
    };

    // Roles are the team member role numbers: 0 asked to join (not in yet), 1 member,
    // 2 co-leader, 3 leader.
    struct TeamMember {
        std::string socialId;
        int role = 1;
    };
    struct StoredTeam {
        std::string name;
        std::optional<std::string> description;
        int badge = 0;
        int capacity = 50;
        int requiredLevel = 0;
        int teamType = 0;  // 0 open, 1 closed
        std::vector<TeamMember> members;              // in the order they came, requests included
        std::map<std::string, std::int64_t> stats;   // by stat_meta_id
    };
    // A reward is reached when the caller's team's total score (its members' scores) is
    // at its goal, and taken once per player.
    struct CoopReward {
        int rewardId = 0;
        std::int64_t goal = 0;
    };
    struct CoopEvent {
        std::string name;
        std::string description;
        std::int64_t endDate = 0;
        int scheduleId = 1;
        std::vector<CoopReward> rewards;
        std::map<std::string, std::int64_t> scores;    // by social id
        std::set<std::pair<std::string, int>> claimed;  // (social id, reward id)
    };
    // Two teams in phases 1..phaseEndsAt.size(); scores go to the scorer's team of the
    // moment. Scores are taken while the outcome is "unfinished".
    struct War {
        std::vector<std::string> teams;
        std::string phase1StartDate;
        std::string endDate;
        std::vector<std::string> phaseEndsAt;
        std::string outcome = "unfinished";
        // phase → team id → social id → score
        std::map<int, std::map<std::string, std::map<std::string, std::int64_t>>> scores;
    };

    // Everything the backend keeps. Handlers and WithState only.
    struct State {
        // By social id.
        std::map<std::string, StoredPlayer> players;
        int nextSocialId = 1;
        TournamentsState tournaments;

        // Leaderboards by id. An entry is a board entry's JSON ("score" among its
        // members), kept once the player has sent a score.
        struct Board {
            std::int64_t globalNext = 0;
            std::int64_t localNext = 0;
            std::map<std::string, nlohmann::ordered_json> entries;  // by social id
        };
        std::map<int, Board> leaderboards;
        // Inbox items as sent ("id", "owner_social_id" ...); an item marked as read is
        // no longer fetched.
        std::vector<nlohmann::ordered_json> inbox;
        std::vector<int> readInboxIds;
        // The honor wall as sent; a grant fills the honor's "social_id", "player_name"
        // and "unlocked_at" (the request's time, in seconds).
        std::vector<nlohmann::ordered_json> honors;

        // The social id of the player the user owns; nullopt when none.
        std::optional<std::string> SocialIdOf(const std::string& userId) const;
        // The user's player, made ("s1", "s2" ...) when the user has none.
        StoredPlayer& PlayerOf(const std::string& userId);

        // Teams, their join requests, cooperative events and wars (FakeSocialBackendTeams.cpp).
        std::map<std::string, StoredTeam> teams;  // by team id: "t1", "t2" ...
        int nextTeamId = 1;
        std::map<int, CoopEvent> coopEvents;  // by coop_event_id
        std::map<std::string, War> wars;      // by team_war_id

        // The team the player is in (in any role but REQUESTED); nullopt when none.
        std::optional<std::string> TeamOf(const std::string& socialId) const;
        // A team as its replies carry it (a TeamResponse), the members only.
        nlohmann::ordered_json TeamJson(const std::string& teamId) const;
        // The stored player with its team as it now stands.
        nlohmann::ordered_json PlayerJson(const std::string& socialId) const;
    };

    // One request that reached the backend's dispatch.
    struct Call {
        std::string path;  // after ApiBase, as sent; the whole path when outside it
        // The segments a pattern captured, percent-decoded: "socialId", "id".
        std::map<std::string, std::string> params;
        nlohmann::json body;  // null when the body is not JSON
        std::string userId;   // the body's "user_id"; "" when none
        bool authorized = false;
        RecordedRequest request;
    };

    using Handler = std::function<ScriptedReply(const Call& call, State& state)>;

    // The one-shot replies of one API path, appended in order.
    class OneShots {
    public:
        OneShots& Reply(int status, std::string body = "");
        OneShots& Drop();
        OneShots& Hang();
        // Answered when the test calls Server().Release().
        OneShots& Hold(int status = 200, std::string body = "");
        // The whole reply written byte for byte, then the connection closed.
        OneShots& Raw(std::string bytes);

    private:
        friend class FakeSocialBackend;
        OneShots(FakeSocialBackend& backend, std::string path) : backend_(backend), path_(std::move(path)) {}
        OneShots& Add(ScriptedReply reply);
        FakeSocialBackend& backend_;
        std::string path_;
    };

    FakeSocialBackend();
    explicit FakeSocialBackend(Options options);
    ~FakeSocialBackend();
    FakeSocialBackend(const FakeSocialBackend&) = delete;
    FakeSocialBackend& operator=(const FakeSocialBackend&) = delete;

    // Replaces the settings with the game id, the secret and the environment's three
    // hosts pointing at the server (the other environment's at RefusingHost), copies the
    // ids into QuorvaneCore::Instance when there is one (as waking would), and makes the
    // endpoint tables read the hosts again.
    void Install(QuorvaneSocial::QuorvaneEnvironment environment);
    // The settings Install loads, for a test that hands a settings file to the game.
    nlohmann::json Settings(QuorvaneSocial::QuorvaneEnvironment environment) const;
    // As Install, but with every host at RefusingHost: the backend looks down (its
    // connections are refused) until the next Install.
    void InstallRefusing(QuorvaneSocial::QuorvaneEnvironment environment);

    LoopbackServer& Server() { return server_; }
    const Options& options() const { return options_; }
    // The REST host: the server's base URL.
    std::string Host() const { return server_.BaseUrl(); }

    OneShots Script(const std::string& apiPath) { return OneShots(*this, apiPath); }
    // The handler of the API paths that match pattern, segment by segment; a segment
    // "{name}" matches any one segment. The first registered match wins.
    void Handle(std::string pattern, Handler handler);

    template <typename F>
    decltype(auto) WithState(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(state_);
    }

    // The requests of an API path (as sent) in order, rejected ones included.
    std::vector<Call> Calls(const std::string& apiPath) const;

    // A reply with a JSON body, and the backend's error body {"error_code", "msg"}.
    static ScriptedReply JsonReply(int status, const nlohmann::ordered_json& body);
    static ScriptedReply ErrorReply(int status, const std::string& message);
    // What the backend says to a score for a run that has ended: 500 with 4003.
    static constexpr const char* TournamentEndedBody = R"({"error_code":4003,"msg":"Tournament has ended"})";

private:
    struct Route {
        std::vector<std::string> segments;
        Handler handler;
    };

    ScriptedReply Dispatch(const RecordedRequest& request);
    bool Authorized(const RecordedRequest& request) const;
    void AddPlayerRoutes();
    void AddTournamentRoutes();  // FakeSocialBackendTournaments.cpp
    void AddTeamRoutes();        // FakeSocialBackendTeams.cpp
    // The settings with the environment's hosts at here.
    nlohmann::json SettingsWith(QuorvaneSocial::QuorvaneEnvironment environment, const std::string& here) const;
    void Load(const nlohmann::json& settings);
    // FakeSocialBackendBoards.cpp: leaderboards, the inbox and the honor wall.
    void AddLeaderboardRoutes();
    void AddInboxRoutes();
    void AddHonorWallRoutes();

    Options options_;
    std::optional<TestCertificates> certificates_;
    std::unique_ptr<TempDir> caDir_;  // the authority's file, with tls
    LoopbackServer server_;
    mutable std::mutex mutex_;
    State state_;
    std::vector<Route> routes_;
    std::map<std::string, std::vector<ScriptedReply>> oneShots_;
    std::vector<Call> calls_;
};

}  // namespace testsupport
