/*
 * Runs the tournament requests against a fake backend and checks both ends: the request that
 * arrives there and the callbacks the caller hears. An operation is a routine that reports through
 * callbacks, which a Seen object records; the fixture's Call runs the routine to its end and
 * returns that record. Replies and server state have to be set up before the routine starts. The
 * last two tests also depend on time and on pumped frames, so there the order of waiting and
 * checking matters.
 */
#include "QuorvaneSocial/Tournament/Network/TournamentOps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"

using QuorvaneSocial::Tournament::Network::TournamentOps;
using QuorvaneSocial::Tournament::Model::PlayerScore;
using QuorvaneSocial::Tournament::Model::ScoreUpdate;
using testsupport::FakeSocialBackend;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// What one operation's callbacks heard.
struct Seen {
    // Grows together with replies, so the two lists match by index.
    std::vector<long> codes;  // onResponse, with the data's JSON in replies
    std::vector<std::string> replies;
    std::vector<std::string> errors;
    std::vector<std::pair<long, std::string>> failed;  // AddScore and AddScores only

    // The lambda is generic because each operation has its own response type. It holds a pointer
    // to this object, so a Seen must stay alive and in place until the routine has ended.
    auto OnResponse() {
        return [this](auto response) {
            codes.push_back(static_cast<long>(response.responseCode));
            replies.push_back(tournamenttest::Summary(response.data));
        };
    }
    auto OnError() {
        return [this](const std::string& e) { errors.push_back(e); };
    }
    auto OnFailed() {
        // Status and text are copied out at once, as the request is only lent to the callback by
        // reference.
        return [this](const platform::WebRequest& r) { failed.emplace_back(r.responseCode(), r.text()); };
    }
};

using Operation = std::function<engine::Routine(const TournamentOps& ops, Seen& seen)>;

engine::Routine Board(const TournamentOps& ops, Seen& seen) {
    return ops.GetBoard(12, 3, seen.OnResponse(), seen.OnError());
}

class TournamentOpsTest : public tournamenttest::TournamentTest {
protected:
    // Returning the local record is sound only because the routine has finished by then and no
    // callback still points at it. The check is an EXPECT since a fatal GoogleTest assertion
    // cannot be used in a function that returns a value.
    Seen Call(const Operation& operation) {
        Seen seen;
        EXPECT_TRUE(Run(operation(ops, seen)));
        return seen;
    }

    TournamentOps ops;
};

}  // namespace

TEST_F(TournamentOpsTest, EveryOperationPostsItsSignedBodyToItsPathAndHandsOnTheReply) {
    // Gives the player one joined run, one finished result and one match, so the listing
    // operations have something to return.
    backend.WithState([](FakeSocialBackend::State& state) {
        state.tournaments.joins.push_back({"user-1", 12, 3, 4});
        state.tournaments.results["user-1"].push_back({11, 2, 1798000000, 1798100000, 2});
        state.tournaments.matches[{12, 3}].push_back({{"tournament_id", 12}, {"schedule_id", 3}});
    });
    const std::vector<ScoreUpdate> updates = {{std::string("s9"), 70}};
    const std::vector<PlayerScore> batch = {{5, 1798761001, false}, {6, 1798761002, false}};
    struct Case {
        const char* path;
        Operation operation;
        // The members shared by all requests are checked in the loop; this looks only at what is
        // particular to the operation.
        std::function<void(const Json& body)> checkBody;  // beyond the common members
        std::string reply;                                // a part of the reply's JSON
    };
    // Requests about one run must name it by both ids and carry a request_id.
    const auto runIds = [](const Json& body) {
        EXPECT_TRUE(body.contains("request_id"));
        EXPECT_EQ(body["tournament_id"], 12);
        EXPECT_EQ(body["schedule_id"], 3);
    };
    // Requests about the player as a whole must have neither a request_id nor a run.
    const auto general = [](const Json& body) {
        EXPECT_FALSE(body.contains("request_id"));
        EXPECT_FALSE(body.contains("tournament_id"));
        EXPECT_EQ(body["quorvane_id"], "user-1");
    };
    // The expected replies are fragments, some cut off in the middle of an object, so they are
    // searched for as text and not parsed.
    const std::vector<Case> cases = {
        {"/tournament/all", [](auto& o, Seen& s) { return o.GetTournaments(s.OnResponse(), s.OnError()); }, general,
         R"({"server_time":1798761600,"tournaments":[{"id":12,"schedule_id":3,"start_date":1798761000,)"},
        {"/tournament/mine", [](auto& o, Seen& s) { return o.GetMyTournaments(s.OnResponse(), s.OnError()); },
         general, R"({"tournaments":[{"tournament_id":12,"schedule_id":3}]})"},
        {"/tournament/result",
         [](auto& o, Seen& s) { return o.GetMyTournamentResults(s.OnResponse(), s.OnError()); }, general,
         R"({"tournaments":[{"id":11,"schedule_id":2,"start_date":1798000000,"end_date":1798100000,"state":2}]})"},
        {"/tournament/get_board", Board, runIds, R"("social_id":"s1","profile_picture":"")"},
        {"/tournament/join",
         [](auto& o, Seen& s) { return o.JoinTournament(12, 3, 8, s.OnResponse(), s.OnError()); },
         [&](const Json& body) {
             runIds(body);
             EXPECT_EQ(body["segment_id"], 8);
         },
         R"({"board_players":[{"player_name":"Ann")"},
        {"/tournament/result/claim",
         [](auto& o, Seen& s) { return o.ClaimTournament(12, 3, s.OnResponse(), s.OnError()); }, runIds, "{}"},
        {"/tournament/add_match",
         [&](auto& o, Seen& s) { return o.AddMatch(12, 3, updates, s.OnResponse(), s.OnError()); },
         [&](const Json& body) {
             runIds(body);
             EXPECT_EQ(body["score_updates"], Json::parse(R"([{"social_id":"s9","score":70}])"));
         },
         "{}"},
        {"/tournament/add_match",
         [](auto& o, Seen& s) { return o.AddMatch(12, 3, std::nullopt, s.OnResponse(), s.OnError()); },
         [&](const Json& body) {
             runIds(body);
             // Updates that were not given are still sent, as an empty array and not as null.
             EXPECT_EQ(body["score_updates"], Json::array());
         },
         "{}"},
        {"/tournament/list_matches",
         [](auto& o, Seen& s) { return o.ListMatches(12, 3, s.OnResponse(), s.OnError()); }, runIds,
         R"([{"game_id":0,"server_id":0,"tournament_id":12,"schedule_id":3,"metadata":null,"score_updates":[],)"},
        {"/tournament/score",
         [](auto& o, Seen& s) { return o.AddScore(150, 12, 3, 5, s.OnResponse(), s.OnError(), s.OnFailed()); },
         [&](const Json& body) {
             runIds(body);
             EXPECT_EQ(body["score"], 150);
             // A single score is sent as online, while each score in the batch below keeps its own
             // flag, false in both. The batch reply adds them up: 5 + 6 = 11.
             EXPECT_EQ(body["online"], true);
         },
         R"({"added_score":150})"},
        {"/tournament/scores",
         [&](auto& o, Seen& s) { return o.AddScores(12, 3, batch, 5, s.OnResponse(), s.OnError(), s.OnFailed()); },
         [&](const Json& body) {
             runIds(body);
             EXPECT_EQ(body["player_scores"], Json::parse(R"([{"score":5,"date":1798761001,"online":false},
                                                               {"score":6,"date":1798761002,"online":false}])"));
         },
         R"({"added_score":11})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A path can occur twice in the table. The second "/tournament/add_match" row starts with
        // one recorded call and must end with two.
        const std::size_t before = backend.Calls(c.path).size();
        const Seen seen = Call(c.operation);
        const auto calls = backend.Calls(c.path);
        ASSERT_EQ(calls.size(), before + 1);
        const FakeSocialBackend::Call& call = calls.back();
        EXPECT_TRUE(call.authorized);
        EXPECT_EQ(call.userId, "user-1");
        EXPECT_TRUE(call.body.contains("session_id") && call.body.contains("platform"));
        c.checkBody(call.body);
        EXPECT_TRUE(seen.errors.empty() && seen.failed.empty()) << (seen.errors.empty() ? "" : seen.errors[0]);
        // Fatal, because the next line reads replies[0], which exists only if a response was
        // heard.
        ASSERT_EQ(seen.codes, std::vector<long>{200});
        EXPECT_NE(seen.replies[0].find(c.reply), std::string::npos) << seen.replies[0];
    }
}

TEST_F(TournamentOpsTest, RepliesAreRoutedByStatusAndErrorsNameTheErrorBody) {
    const std::string ended = FakeSocialBackend::TournamentEndedBody;
    struct Case {
        const char* name;
        std::function<void(FakeSocialBackend::OneShots&)> script;
        std::vector<long> codes;
        std::string reply;  // of the one response
        std::string error;  // the one error; a prefix when it ends in "…"
    };
    // A 201 reaches onResponse even without a body, the data then being null. The other rows end
    // in onError, whose text takes its number from the error body: 4003 if it can be read, 0 if
    // there is none and -1 if it cannot be parsed.
    const std::vector<Case> cases = {
        {"201 with a body", [](auto& s) { s.Reply(201, R"({"board_players":[{"score":4}]})"); }, {201},
         R"({"board_players":[{"player_name":null,"country":null,"social_id":null,"profile_picture":null,"status":0,"badge":0,"score":4,"server_id":0,"team_info":null}]})",
         ""},
        {"201 without a body", [](auto& s) { s.Reply(201); }, {201}, "null", ""},
        {"204", [](auto& s) { s.Reply(204); }, {}, "", ""},
        {"500 with 4003", [&](auto& s) { s.Reply(500, ended); }, {}, "", "Error 4003: Tournament has ended"},
        {"500 without a body", [](auto& s) { s.Reply(500); }, {}, "", "Error 0: Error code is null"},
        {"500 with text", [](auto& s) { s.Reply(500, "oops"); }, {}, "",
         "Error -1: Error parsing response, error: …"},
        // Twice: the transport sends again once when a reused connection drops.
        {"dropped", [](auto& s) { s.Drop().Drop(); }, {}, "", "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSocialBackend::OneShots script = backend.Script("/tournament/get_board");
        c.script(script);
        const Seen seen = Call(Board);
        EXPECT_EQ(seen.codes, c.codes);
        if (!c.codes.empty()) {
            EXPECT_EQ(seen.replies, std::vector<std::string>{c.reply});
        }
        // Exactly one side may be heard: one response or one error. The 204 row belongs to the
        // errors, and its expected error is an empty string.
        const bool expectError = c.codes.empty();
        ASSERT_EQ(seen.errors.size(), expectError ? 1u : 0u);
        if (!expectError) continue;
        if (c.error.ends_with("…")) {
            // The ellipsis takes more than one byte in UTF-8, so its length is measured and not
            // assumed to be 1. For "dropped" the prefix is empty, which leaves only the check that
            // there is some text.
            const std::string prefix = c.error.substr(0, c.error.size() - std::string("…").size());
            EXPECT_EQ(seen.errors[0].rfind(prefix, 0), 0u) << seen.errors[0];
            EXPECT_GT(seen.errors[0].size(), prefix.size()) << "a reason follows";
        } else {
            EXPECT_EQ(seen.errors[0], c.error);
        }
    }

    // The score operations leave every judgement to their caller.
    backend.Script("/tournament/score").Reply(500, ended).Reply(201).Reply(204);
    const Operation score = [](auto& o, Seen& s) {
        return o.AddScore(9, 12, 3, 5, s.OnResponse(), s.OnError(), s.OnFailed());
    };
    // The three queued replies, 500, 201 and 204, are used up by three calls in turn.
    const Seen failed = Call(score);
    // The failed request is handed over with its raw status and body, not turned into "Error 4003:
    // …" as with the board, and neither of the other callbacks is heard.
    EXPECT_EQ(failed.failed, (std::vector<std::pair<long, std::string>>{{500, ended}}));
    EXPECT_TRUE(failed.codes.empty() && failed.errors.empty());
    const Seen empty201 = Call(score);
    const Seen empty204 = Call(score);
    EXPECT_EQ(empty201.codes, std::vector<long>{201});
    // Unlike the board, a score counts a 204 as a response, with null as its data.
    EXPECT_EQ(empty204.codes, std::vector<long>{204});
    EXPECT_EQ(empty204.replies, std::vector<std::string>{"null"});
}

TEST_F(TournamentOpsTest, TheBaseTimeOutIsReadAtEachCallAndIsThirtySecondsWithoutTheKey) {
    SetRemote("tournament_base_timeout", "1");
    backend.Script("/tournament/get_board").Hang();
    // Real time is measured because the test's own clock stands still, as the check at 0.0
    // confirms. The bound of 900 ms leaves some slack below the configured second.
    const auto started = std::chrono::steady_clock::now();
    const Seen timedOut = Call(Board);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    ASSERT_EQ(timedOut.errors.size(), 1u);
    EXPECT_NE(timedOut.errors[0].find("timed out"), std::string::npos) << timedOut.errors[0];
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.0) << "pumped, not advanced";

    // Removes the key before the next routine is created, so this call has to fall back to the
    // default. A value remembered from the first call would time out again after a second.
    RemoteConfig::ResetForTests();
    backend.Script("/tournament/get_board").Hold(200, R"({"board_players":[]})");
    Seen held;
    // Started by hand and not through Call, which would wait for the end, while this test has to
    // look at the request in mid-flight. The record lives in the test body, so it outlasts the
    // routine.
    const engine::RoutineHandle handle = generic_network::StartOnCore(Board(ops, held));
    // Waits until the request has reached the server, so the pause that follows is not spent on
    // connecting.
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    // The condition is never true, so this pumps for the full 1.3 seconds, longer than the old
    // time-out of one. It shows that the short limit is gone, not that the new one is exactly
    // thirty.
    app.PumpUntil([] { return false; }, 1.3);
    EXPECT_TRUE(held.errors.empty()) << "still waiting after the short time-out";
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return !engine::IsRoutineRunning(handle); }));
    EXPECT_EQ(held.codes, std::vector<long>{200});
}

TEST_F(TournamentOpsTest, TheHealthCheckIsAnUnsignedGetOfTheHostsRoot) {
    backend.Server().Route("GET", "/").Reply(200, "ok");
    int successes = 0;
    int errors = 0;
    // Called directly, with no routine to run, so the test pumps until either counter moves.
    ops.TournamentHealthCheck([&] { ++successes; }, [&] { ++errors; });
    ASSERT_TRUE(PumpUntil([&] { return successes + errors > 0; }));
    // Two more frames give a wrongly repeated callback the chance to show up before the counters
    // are compared.
    app.RunFrames(2);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(errors, 0);
    const auto requests = backend.Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_FALSE(requests[0].Header("Authorization"));
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(TournamentLines(), std::vector<std::string>{"<TOURNAMENT> Server is healthy: ok"});

    // The lines are counted again below, so the success line has to go first.
    console.Clear();
    backend.InstallRefusing(QuorvaneSocial::QuorvaneEnvironment::Production);
    ops.TournamentHealthCheck([&] { ++successes; }, [&] { ++errors; });
    // Waits for errors alone: successes is already 1 from the first half, so the earlier condition
    // on the sum would be true at once.
    ASSERT_TRUE(PumpUntil([&] { return errors > 0; }));
    app.RunFrames(2);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(errors, 1);
    const auto lines = TournamentLines();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, as the reason after it comes from the failed connection.
    EXPECT_EQ(lines[0].rfind("<TOURNAMENT> Server health check failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(console.Count(engine::LogType::Error, "Server health check failed: "), 1u);
}
