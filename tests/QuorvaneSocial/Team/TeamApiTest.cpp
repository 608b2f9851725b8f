/*
 * Drives the team operations against a fake backend and checks the request each one posts, the
 * result it gives and how it fails. A table of operations turns replies of different types into
 * short texts, so one loop can send, await and compare them. Failures come in two forms: what goes
 * wrong with a sent request ends up in the task as a TeamOperationException, while what goes wrong
 * before sending keeps its own type, inside the task or thrown by the call. Tasks progress only
 * while frames are pumped, so the tests wait through Value or Await, and a task that is finished
 * without either was settled within the call.
 */
#include "QuorvaneSocial/Team/TeamApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/MetaDataKeys.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"
#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Team/TeamApiFixture.h"

using namespace QuorvaneSocial::Team;
using QuorvaneSocial::Core::TeamOperationException;
using Model::Enum::StatOp;
using testsupport::FakeSocialBackend;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using socialtest::TeamApiTest;

namespace {

// A reply as a short text, so that one table can say what each operation read.
template <typename R, typename F>
engine::Task<std::string> Summary(engine::Task<std::shared_ptr<R>> task, F summarise) {
    // A failed task rethrows here, and the exception becomes the failure of the returned task with
    // its type unchanged; the tests that look for a TeamOperationException behind a Summary rely
    // on this. The task and the functor are taken by value because the coroutine may outlive the
    // caller's expression.
    const std::shared_ptr<R> reply = co_await std::move(task);
    // A null reply is a valid result and reads as "null", so it can be told apart from an empty
    // text or a failure.
    co_return reply ? summarise(*reply) : std::string("null");
}
// Operations that return no value have nothing to read, so "done" stands for having finished
// without an exception.
engine::Task<std::string> Summary(engine::Task<void> task) {
    co_await std::move(task);
    co_return std::string("done");
}

// Null entries are written out and not skipped, so the position and number of entries are checked
// too: a list of t1, null and t2 reads "t1,null,t2".
template <typename List, typename F>
std::string Each(const List& list, F entry) {
    std::string text;
    for (const auto& item : list) text += (text.empty() ? "" : ",") + (item ? entry(*item) : std::string("null"));
    return text;
}

// A missing id becomes "?", which shows up as a plain mismatch in the comparison instead of an
// exception.
std::string TeamIdOf(const Model::Response::TeamResponse& team) { return team.TeamId.value_or("?"); }

// One row of the table: what to call, what must be posted and what must come back. The name
// appears in failure traces, and the path serves both to script the reply and to find the recorded
// call.
struct Operation {
    std::string name;
    std::string path;
    Json ownKeys;       // the keys beyond the common ones, exactly
    std::string reply;  // the body the backend answers with (200)
    std::function<engine::Task<std::string>(TeamApi& api)> call;
    std::string read;  // the reply as the caller got it
};

// Builds a fresh table with one row for each way of calling an operation; ListTeamsAsync has four
// rows, as its argument decides both the path and the key that is sent.
std::vector<Operation> Operations() {
    using namespace Model::Response;
    // The rows copy this helper with [=], because their lambdas run after this function has
    // returned and its locals are gone.
    const auto teamReply = [](TeamApi::TeamReply task) { return Summary(std::move(task), TeamIdOf); };
    // Operations that return no value are answered with this body as well, which shows that a team
    // they do not hand on does no harm.
    const std::string team = R"({"team_id":"t1","name":"Merge","team_members":[{"social_id":"s1","role":3}]})";
    // The null in the middle checks that one empty entry neither fails the list nor disappears
    // from it.
    const std::string list = R"([{"team_id":"t1"},null,{"team_id":"t2"}])";
    // A nullptr among the own keys means that the key is sent with a null value, not left out, as
    // with the description of CreateTeamAsync. The amounts 9000000000 and 5000000000 do not fit in
    // 32 bits, so a narrowing between the argument and the body would show as a different number.
    return {
        {"GetPlayerAsync", "/player", Json::object(), R"({"social_id":"s7","level":40,"team":{"team_id":"t1"}})",
         [](TeamApi& api) {
             // Takes one text, one number and one nested object from the player, so "s7/40/t1"
             // shows that all three levels of the reply were read.
             return Summary(api.GetPlayerAsync(), [](const QuorvaneSocial::Model::Player& p) {
                 return p.socialId.value_or("?") + "/" + std::to_string(p.level) + "/" + TeamIdOf(*p.team);
             });
         },
         "s7/40/t1"},
        {"ListTeamsAsync(\"\")", "/team/suggest", {{"level", 12}}, list,
         [](TeamApi& api) {
             // An empty search text asks for suggestions and sends the player's level in place of
             // a search key.
             return Summary(api.ListTeamsAsync(""), [](const TeamsListResponse& l) { return Each(l, TeamIdOf); });
         },
         "t1,null,t2"},
        {"ListTeamsAsync(absent)", "/team/suggest", {{"level", 12}}, "[]",
         [](TeamApi& api) {
             // An absent text takes the same path as an empty one. The size is read here because
             // an empty list must arrive as a list: "0", not "null".
             return Summary(api.ListTeamsAsync(std::nullopt),
                            [](const TeamsListResponse& l) { return std::to_string(l.size()); });
         },
         "0"},
        {"ListTeamsAsync(\"mer\")", "/team/search", {{"search", "mer"}}, list,
         [](TeamApi& api) {
             // A text that is not empty goes to the search path, and the level is not sent with
             // it.
             return Summary(api.ListTeamsAsync("mer"), [](const TeamsListResponse& l) { return Each(l, TeamIdOf); });
         },
         "t1,null,t2"},
        {"ListTeamsAsync(\" \")", "/team/search", {{"search", " "}}, "[]",
         [](TeamApi& api) {
             // A single space counts as a search text and is sent untrimmed; only an empty or
             // absent text leads to the suggestions.
             return Summary(api.ListTeamsAsync(" "), [](const TeamsListResponse& l) { return std::to_string(l.size()); });
         },
         "0"},
        {"GetTeamAsync", "/team/detail", {{"team_id", "t1"}}, team,
         [=](TeamApi& api) { return teamReply(api.GetTeamAsync("t1")); }, "t1"},
        {"CreateTeamAsync", "/team/create",
         {{"badge", 7}, {"capacity", 30}, {"name", "Merge"}, {"required_level", 5}, {"team_type", 1},
          {"description", nullptr}},
         team, [=](TeamApi& api) { return teamReply(api.CreateTeamAsync("Merge", std::nullopt, 30, 5, 1, 7)); }, "t1"},
        {"JoinTeamAsync", "/team/join", {{"team_id", "t1"}}, team,
         [=](TeamApi& api) { return teamReply(api.JoinTeamAsync("t1")); }, "t1"},
        {"LeaveTeamAsync", "/team/leave", Json::object(), "null",
         [=](TeamApi& api) { return teamReply(api.LeaveTeamAsync()); }, "null"},
        {"UpdateTeamAsync", "/team/update",
         {{"badge", 8}, {"capacity", 40}, {"name", "Merge 2"}, {"required_level", 6}, {"team_type", 0},
          {"description", "fast"}},
         team, [=](TeamApi& api) { return teamReply(api.UpdateTeamAsync("Merge 2", 40, 6, 0, "fast", 8)); }, "t1"},
        {"PromoteMemberAsync", "/team/promote_member", {{"target_social_id", "s2"}}, team,
         [=](TeamApi& api) { return teamReply(api.PromoteMemberAsync("s2")); }, "t1"},
        {"DemoteMemberAsync", "/team/demote_member", {{"target_social_id", "s3"}}, team,
         [=](TeamApi& api) { return teamReply(api.DemoteMemberAsync("s3")); }, "t1"},
        {"KickMemberAsync", "/team/kick_member", {{"target_social_id", nullptr}}, team,
         [=](TeamApi& api) { return teamReply(api.KickMemberAsync(std::nullopt)); }, "t1"},
        {"GetJoinRequestsAsync", "/team/join_requests", Json::object(),
         R"([{"social_id":"s2","role":0,"team_id":"t1"},null])",
         [](TeamApi& api) {
             return Summary(api.GetJoinRequestsAsync(), [](const JoinRequestsResponse& l) {
                 // The role is part of the text because 0 is a real value here: the first entry
                 // reads "s2:0" and the null after it stays "null".
                 return Each(l, [](const auto& m) { return m.SocialId.value_or("?") + ":" + std::to_string(m.Role); });
             });
         },
         "s2:0,null"},
        {"GetPlayerJoinRequestsAsync", "/team/player_join_requests", Json::object(),
         R"([{"social_id":"s1","team_id":"t3"},{"social_id":"s1","team_id":"t4"}])",
         [](TeamApi& api) {
             return Summary(api.GetPlayerJoinRequestsAsync(), [](const PlayerJoinRequestsResponse& l) {
                 // Both requests come from the same player, so the team ids are what tells the
                 // entries apart.
                 return Each(l, [](const auto& m) { return m.TeamId.value_or("?"); });
             });
         },
         "t3,t4"},
        {"AcceptJoinRequestAsync", "/team/accept", {{"target_social_id", "s2"}}, team,
         [](TeamApi& api) { return Summary(api.AcceptJoinRequestAsync("s2")); }, "done"},
        {"RejectJoinRequestAsync", "/team/reject", {{"target_social_id", "s3"}}, team,
         [](TeamApi& api) { return Summary(api.RejectJoinRequestAsync("s3")); }, "done"},
        {"IncrementStat", "/team/stat/increment", {{"incr_val", 5}, {"stat_meta_id", "wins"}}, team,
         [](TeamApi& api) { return Summary(api.IncrementStat(5, "wins")); }, "done"},
        {"UpdateTeamStat", "/team/update_stat", {{"stat_meta_id", "wins"}, {"op", "set"}, {"val", 7}}, team,
         [](TeamApi& api) { return Summary(api.UpdateTeamStat("wins", StatOp::Set, 7)); }, "done"},
        {"UpdatePlayerStat", "/player/update_stat",
         {{"stat_meta_id", "coins"}, {"op", "incr"}, {"val", 9000000000}}, "null",
         [](TeamApi& api) { return Summary(api.UpdatePlayerStat("coins", StatOp::Incr, 9000000000)); }, "done"},
        {"GetTeamTopStatAsync", "/team/top_stat", {{"stat_meta_id", "wins"}, {"limit", 3}},
         R"([{"value":12,"team":{"team_id":"t1"}}])",
         [](TeamApi& api) {
             return Summary(api.GetTeamTopStatAsync("wins", 3), [](const TeamTopStatResponse& l) {
                 // Value and team are joined, so 12 for t1 reads "12:t1" and a number attached to
                 // the wrong team would show.
                 return Each(l, [](const auto& e) { return std::to_string(e.Value) + ":" + TeamIdOf(*e.Team); });
             });
         },
         "12:t1"},
        {"GetPlayerTopStatAsync", "/player/top_stat", {{"stat_meta_id", "coins"}, {"limit", 2}},
         R"([{"value":9,"player":{"social_id":"s1"}}])",
         [](TeamApi& api) {
             return Summary(api.GetPlayerTopStatAsync("coins", 2), [](const PlayerTopStatResponse& l) {
                 return Each(l, [](const auto& e) {
                     // The owner is a player in this list, so the id comes from the nested player:
                     // "9:s1".
                     return std::to_string(e.Value) + ":" + e.Player->socialId.value_or("?");
                 });
             });
         },
         "9:s1"},
        {"GetTeamCoopEventAsync", "/team_coop_event", {{"coop_event_id", 3}}, R"({"id":3,"name":"Harvest"})",
         [](TeamApi& api) {
             return Summary(api.GetTeamCoopEventAsync(3), [](const CoopEvent::Model::TeamCoopEventResponse& e) {
                 // Id and name are both read, as the id alone could be an echo of the argument 3.
                 return std::to_string(e.Id) + ":" + e.Name.value_or("?");
             });
         },
         "3:Harvest"},
        {"IncrementTeamCoopEventAsync", "/team_coop_event/increment", {{"coop_event_id", 3}, {"score", 250}}, team,
         [](TeamApi& api) { return Summary(api.IncrementTeamCoopEventAsync(3, 250)); }, "done"},
        {"SetTeamCoopEventClaimedAsync", "/team_coop_event/set_claimed",
         {{"coop_event_id", 3}, {"reward_id", 2}, {"schedule_id", 11}}, team,
         [](TeamApi& api) { return Summary(api.SetTeamCoopEventClaimedAsync(3, 2, 11)); }, "done"},
        {"CheckTeamCoopEventRewardsAsync", "/team_coop_event/check_rewards", Json::object(),
         R"({"id":4,"name":"Rush"})",
         [](TeamApi& api) {
             return Summary(api.CheckTeamCoopEventRewardsAsync(),
                            [](const CoopEvent::Model::TeamCoopEventResponse& e) {
                                // This call takes no event id, so the 4 in "4:Rush" can only come
                                // from the reply.
                                return std::to_string(e.Id) + ":" + e.Name.value_or("?");
                            });
         },
         "4:Rush"},
        {"GetWarStateAsync", "/team_war/state", {{"team_war_id", "w1"}},
         R"({"state":{"my_team_id":"t1","outcome":"unfinished"}})",
         [](TeamApi& api) {
             return Summary(api.GetWarStateAsync("w1"), [](const War::Model::TeamWarStateResponse& r) {
                 // The outcome "unfinished" must make IsFinished false, which gives "/on"; the
                 // flag is derived from the text and is not a field of the reply.
                 return r.State->MyTeamId.value_or("?") + (r.State->IsFinished() ? "/over" : "/on");
             });
         },
         "t1/on"},
        {"GetWarRankingAsync", "/team_war/ranking", {{"team_war_id", "w1"}, {"team_id", "t1"}},
         R"({"ranking":{"board":[{"social_id":"s1","score":40}]}})",
         [](TeamApi& api) {
             return Summary(api.GetWarRankingAsync("w1", "t1"), [](const War::Model::TeamWarRankingResponse& r) {
                 // at(0) throws on an empty board, and the exception fails the task, so a lost
                 // entry is reported as a failed operation and not read out of bounds.
                 return r.Ranking->Board.at(0).SocialId.value_or("?") + ":" +
                        std::to_string(r.Ranking->Board.at(0).Score);
             });
         },
         "s1:40"},
        {"GetWarPhaseRankingAsync", "/team_war/phase_ranking", {{"team_war_id", "w1"}, {"team_id", "t2"}, {"phase", 2}},
         R"({"ranking":{"board":[]}})",
         [](TeamApi& api) {
             // The phase comes before the team id in the call, so a mix-up of arguments would show
             // in the posted keys. The empty board must read as size 0.
             return Summary(api.GetWarPhaseRankingAsync("w1", 2, "t2"), [](const War::Model::TeamWarRankingResponse& r) {
                 return std::to_string(r.Ranking->Board.size());
             });
         },
         "0"},
        {"AddWarScoreAsync", "/team_war/add_score", {{"team_war_id", "w1"}, {"score", 5000000000}, {"phase", 2}},
         R"({"state":{"my_team_id":"t1"}})",
         [](TeamApi& api) { return Summary(api.AddWarScoreAsync("w1", 5000000000, 2)); }, "done"},
    };
}

}  // namespace

// Runs the whole table through one set of checks: the reply as read, the target and method, the
// signature, the common keys and the exact own keys.
TEST_F(TeamApiTest, EveryOperationPostsItsSignedBodyToItsPathAndReadsItsReply) {
    // The level in the two suggestion rows comes from this preference, so it must be set before
    // the operations are called.
    MetaDataUtils::GetInstance().SetToPrefs<int>(MetaDataKeys::KeyCurrentLevel, 12);
    // The number of common keys is taken from a bare request, so a key added there later does not
    // break the size check below.
    const std::size_t commonKeys = QuorvaneSocial::Model::PlayerRequest().ToJson().size();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        backend.Script(op.path).Reply(200, op.reply);
        // Some paths occur in more than one row, so the count is compared with the one before the
        // call and not with 1.
        const std::size_t before = backend.Calls(op.path).size();
        const engine::Task<std::string> task = op.call(api);
        EXPECT_EQ(Value(task), op.read);

        const auto calls = backend.Calls(op.path);
        ASSERT_EQ(calls.size(), before + 1);
        const FakeSocialBackend::Call& call = calls.back();
        EXPECT_EQ(call.request.target, std::string(FakeSocialBackend::ApiBase) + op.path);
        EXPECT_EQ(call.request.method, "POST");
        EXPECT_TRUE(call.authorized) << "signed, with the game id";
        ASSERT_TRUE(call.body.is_object());
        // Equal sizes rule out keys nobody expected: JoinTeamAsync must post the common keys plus
        // one. The loops that follow then check which keys they are.
        EXPECT_EQ(call.body.size(), commonKeys + op.ownKeys.size()) << call.body.dump();
        for (const char* key : {"platform", "session_id", "user_id", "quorvane_id", "order"}) {
            EXPECT_TRUE(call.body.contains(key)) << key;
        }
        EXPECT_EQ(call.body["user_id"], "user-1");
        EXPECT_EQ(call.body["session_id"], core->GetCurrentSession()->start_time);
        // Pumping does not move the virtual clock, so the time put into the request can still be
        // compared exactly after the reply.
        EXPECT_EQ(call.body["request_id"], clock.UtcNowMs());
        for (const auto& [key, value] : op.ownKeys.items()) {
            // The presence check has to come first, as operator[] on a const JSON object requires
            // the key to exist.
            ASSERT_TRUE(call.body.contains(key)) << key;
            EXPECT_EQ(call.body[key], value) << key;
            // JSON numbers compare equal across kinds, 5 and 5.0 for instance, so equality alone
            // is not enough. The type name is "number" for both, which is why the integer check is
            // needed as well.
            EXPECT_EQ(call.body[key].type_name(), std::string(value.type_name())) << key;
            EXPECT_EQ(call.body[key].is_number_integer(), value.is_number_integer()) << key;
        }
    }
    EXPECT_EQ(console.Count(engine::LogType::Error, "TeamApi"), 0u);
}

// Absent and empty are different here: without an id the key is missing from the body, while an
// empty id is sent as an empty string.
TEST_F(TeamApiTest, ARankingSendsTheTeamIdOnlyWhenThereIsOne) {
    struct Case {
        std::optional<std::string> teamId;
        Json sent;  // absent: no key at all
    };
    for (const Case& c : {Case{std::nullopt, nullptr}, Case{"", ""}, Case{"t1", "t1"}}) {
        SCOPED_TRACE(c.teamId.value_or("(absent)"));
        backend.Script("/team_war/ranking").Reply(200, "{}");
        backend.Script("/team_war/phase_ranking").Reply(200, "{}");
        // Value also expects success, so an empty object is enough of a reply for both rankings.
        Value(api.GetWarRankingAsync("w1", c.teamId));
        Value(api.GetWarPhaseRankingAsync("w1", 2, c.teamId));
        for (const char* path : {"/team_war/ranking", "/team_war/phase_ranking"}) {
            const Json body = backend.Calls(path).back().body;
            EXPECT_EQ(body["team_war_id"], "w1");
            if (c.sent.is_null()) {
                EXPECT_FALSE(body.contains("team_id")) << path;
            } else {
                EXPECT_EQ(body["team_id"], c.sent) << path;
            }
        }
        // The phase is sent in all three cases, whether or not a team id goes with it.
        EXPECT_EQ(backend.Calls("/team_war/phase_ranking").back().body["phase"], 2);
    }
}

// Sends each reply to two operations, one that reads a team and one that drops the reply, and
// expects both to succeed or to fail in the same way.
TEST_F(TeamApiTest, RepliesAndFailuresBecomeResultsOrTeamOperationExceptions) {
    struct Expected {
        // The defaults describe a failure with no HTTP status, which is also what a reply that
        // cannot be read is reported as.
        bool ok = false;
        std::string result;   // the reading operation's result when ok
        std::string message;  // when failing: the message, or its beginning with a trailing '*'
        long long errorCode = 0;
        long long httpStatus = 0;
        std::string body;
    };
    struct Case {
        std::string name;
        int status;  // 0: the connection is dropped
        std::string reply;
        Expected expected;
    };
    const std::string html = "<html><body>Bad gateway</body></html>";
    // Success depends on more than the status: 200 and 201 pass with a null or empty body where
    // shown, but 204 fails. A body that is not JSON fails too, with code -1 and the status kept
    // for 502, yet with status 0 for 200. An error object without msg keeps its code and has an
    // empty message.
    const std::vector<Case> cases = {
        {"200", 200, R"({"team_id":"t9"})", {true, "t9", "", 0, 0, ""}},
        {"200 null", 200, "null", {true, "null", "", 0, 0, ""}},
        {"201 empty", 201, "", {true, "null", "", 0, 0, ""}},
        {"201 with a body", 201, R"({"team_id":"t8"})", {true, "t8", "", 0, 0, ""}},
        {"204", 204, "", {false, "", "", 0, 0, ""}},
        {"400", 400, R"({"error_code":4001,"msg":"x"})", {false, "", "x", 4001, 400, R"({"error_code":4001,"msg":"x"})"}},
        {"400 without msg", 400, R"({"error_code":4002})", {false, "", "", 4002, 400, R"({"error_code":4002})"}},
        {"500 empty", 500, "", {false, "", "Error code is null", 0, 500, ""}},
        {"502 html", 502, html, {false, "", "Error parsing response, error: *", -1, 502, html}},
        {"200 html", 200, html, {false, "", "*", 0, 0, ""}},
        {"dropped", 0, "", {false, "", "*", 0, 0, ""}},  // last: its route stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* path : {"/team/detail", "/team/accept"}) {
            if (c.status == 0) {
                // Every try: curl tries again once when a reused connection dies. The last case.
                backend.Server().Route(std::string(FakeSocialBackend::ApiBase) + path).Drop();
            } else {
                backend.Script(path).Reply(c.status, c.reply);
            }
        }
        // Both operations are started before either is awaited, so they are under way together,
        // each on its own path.
        const engine::Task<std::string> reading = Summary(api.GetTeamAsync("t1"), TeamIdOf);
        const engine::Task<void> dropping = api.AcceptJoinRequestAsync("s2");
        ASSERT_TRUE(Await(reading));
        ASSERT_TRUE(Await(dropping));
        if (c.expected.ok) {
            // When the task did not succeed, its failure text is compared instead, so the report
            // says what went wrong.
            EXPECT_EQ(reading.IsCompletedSuccessfully() ? reading.Result() : *Failure(reading), c.expected.result);
            EXPECT_TRUE(dropping.IsCompletedSuccessfully()) << Failure(dropping).value_or("");
            continue;
        }
        // The operation that drops its reply must still fail on an unreadable one, so its
        // exception is held to the same expectations as the reader's.
        for (const auto& failure : {TeamFailure(reading), TeamFailure(dropping)}) {
            ASSERT_TRUE(failure.has_value()) << Failure(reading).value_or("(succeeded)");
            const std::string message = failure->what();
            // A trailing '*' is cut off and the rest must be a true beginning of the message. For
            // "*" alone the beginning is empty, so the check asks just for some text.
            if (!c.expected.message.empty() && c.expected.message.back() == '*') {
                const std::string start = c.expected.message.substr(0, c.expected.message.size() - 1);
                EXPECT_EQ(message.rfind(start, 0), 0u) << message;
                EXPECT_GT(message.size(), start.size()) << "says why";
            } else {
                EXPECT_EQ(message, c.expected.message);
            }
            EXPECT_EQ(failure->ErrorCode(), c.expected.errorCode);
            EXPECT_EQ(failure->HttpStatus(), c.expected.httpStatus);
            // The body is compared for HTTP errors alone; with status 0 the table makes no
            // statement about it.
            if (c.expected.httpStatus != 0) {
                EXPECT_EQ(failure->Body(), c.expected.body);
            }
        }
    }

    // A list reply that is an object cannot be read.
    backend.Script("/team/search").Reply(200, "{}");
    const auto listed = api.ListTeamsAsync("x");
    ASSERT_TRUE(Await(listed));
    const auto failure = TeamFailure(listed);
    ASSERT_TRUE(failure.has_value()) << Failure(listed).value_or("(succeeded)");
    // The parser's complaint must mention the array it wanted, which ties the failure to the shape
    // of the reply. The status is 0 although the server answered 200.
    EXPECT_NE(std::string(failure->what()).find("array"), std::string::npos) << failure->what();
    EXPECT_EQ(failure->HttpStatus(), 0);
    EXPECT_EQ(console.Count(engine::LogType::Error, "TeamApi"), 0u) << "request failures are the caller's to log";
}

TEST_F(TeamApiTest, TheRemoteTimeOutBoundsAHungRequest) {
    // The remote value is the text "1"; the bounds below take it as about one second.
    RemoteConfig::GetInstance().Init(R"({"tag":"t","data":{"keys":["team_base_timeout"],"values":["1"]}})");
    // The server accepts the request and never answers, so the time limit is what ends the task.
    backend.Script("/team/detail").Hang();
    const auto started = std::chrono::steady_clock::now();
    const auto task = api.GetTeamAsync("t1");
    ASSERT_TRUE(Await(task));
    const auto waited = std::chrono::steady_clock::now() - started;
    const auto failure = TeamFailure(task);
    ASSERT_TRUE(failure.has_value()) << Failure(task).value_or("(succeeded)");
    EXPECT_EQ(failure->HttpStatus(), 0);
    // The lower bound sits a little under a second to allow for timer rounding, and the upper one
    // is well below the ten seconds after which Await gives up.
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
    // The virtual clock stayed at zero, so the limit was measured in real time.
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.0) << "pumped, not advanced";
}

TEST_F(TeamApiTest, WhatFailsBeforeSendingFailsTheTaskWithItsOwnErrorAndSendsNothing) {
    // A StatOp outside the enumeration: the body cannot be written.
    const auto unwritable = api.UpdateTeamStat("wins", static_cast<StatOp>(3), 7);
    // Nothing has been pumped yet, so the task was already faulted when the call returned; the
    // call itself did not throw.
    ASSERT_TRUE(unwritable.IsFaulted()) << "at once";
    EXPECT_THROW(std::rethrow_exception(unwritable.Exception()), std::out_of_range);
    // The wrapper is kept for requests that were sent; a caller who catches only
    // TeamOperationException will not catch this one.
    EXPECT_FALSE(TeamFailure(unwritable).has_value()) << "not wrapped";

    // A core that cannot run routines now.
    holder->SetActive(false);
    // The core still exists but its object is inactive, which gives a faulted task. A missing core
    // makes the call throw instead, as a later test shows.
    const auto unstarted = api.JoinTeamAsync("t1");
    ASSERT_TRUE(unstarted.IsFaulted());
    EXPECT_THROW(std::rethrow_exception(unstarted.Exception()), std::runtime_error);
    EXPECT_FALSE(TeamFailure(unstarted).has_value()) << "not wrapped";
    // The object is made active again before the wait below, so a request left in a queue could
    // still go out and be counted.
    holder->SetActive(true);

    // The condition is never true, so this pumps for the full 0.2 seconds; its false result is
    // expected and ignored.
    app.PumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(backend.Server().RequestCount(), 0u);
    EXPECT_EQ(console.Count(engine::LogType::Error, "TeamApi"), 0u) << "the task carries it";
}

// The answer is a plain bool in each of three cases: a 200, a 503 and a server that is gone. The
// last two give false and one error line, not a failed task.
TEST_F(TeamApiTest, TheHealthCheckIsAPlainGetOfTheHostAndNeverFails) {
    backend.Server().Route("/").Reply(200, "all good");
    EXPECT_TRUE(Value(api.IsServerHealthyAsync()));
    const auto requests = backend.Server().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[0].body, "");
    // The check carries neither the signature nor the game id, unlike the posted operations.
    EXPECT_FALSE(requests[0].Header("Authorization").has_value());
    EXPECT_FALSE(requests[0].Header("GameID").has_value());
    EXPECT_EQ(console.Texts(engine::LogType::Log), std::vector<std::string>{"<TEAM> Server is healthy: all good"});

    backend.Server().Route("/").Reply(503, "busy");
    // Clearing the console keeps the lines of the previous step out of the counts that follow.
    console.Clear();
    EXPECT_FALSE(Value(api.IsServerHealthyAsync()));
    ASSERT_EQ(console.Texts(engine::LogType::Error).size(), 1u);
    EXPECT_EQ(console.Texts(engine::LogType::Error)[0].rfind("<TEAM> Server health check failed: ", 0), 0u);

    // With the server stopped there is no HTTP status at all, so this covers the transport failure
    // as opposed to the 503.
    backend.Server().Stop();
    console.Clear();
    EXPECT_FALSE(Value(api.IsServerHealthyAsync()));
    // The total and the count by text are both one, so the health line is the sole error.
    EXPECT_EQ(console.Count(engine::LogType::Error), 1u);
    EXPECT_EQ(console.Count(engine::LogType::Error, "<TEAM> Server health check failed: "), 1u);
    EXPECT_TRUE(console.Texts(engine::LogType::Log).empty());
}

// Covers failures that come before there is a task: the operation logs one line with its own text
// and lets the original exception out of the call.
TEST_F(TeamApiTest, AFailureToStartIsLoggedWithTheOperationsTextAndRaisedAsItIs) {
    struct Case {
        // Returns nothing, because the call is expected to throw before a task exists to look at.
        std::function<void(TeamApi& api)> call;
        std::string line;  // after "<TeamApi> "
    };
    const std::string why = generic_network::kCoreMissingError;
    // The texts include the arguments, and an absent team id leaves a gap: "Error getting team :
    // ". They are compared exactly, spacing included, so a change of wording in the API has to be
    // made here too.
    const std::vector<Case> cases = {
        {[](TeamApi& a) { (void)a.ListTeamsAsync(""); }, "Error listing teams: "},
        {[](TeamApi& a) { (void)a.ListTeamsAsync("x"); }, "Error listing teams: "},
        {[](TeamApi& a) { (void)a.GetPlayerAsync(); }, "Error getting my team: "},
        {[](TeamApi& a) { (void)a.GetTeamAsync("t1"); }, "Error getting team t1: "},
        {[](TeamApi& a) { (void)a.GetTeamAsync(std::nullopt); }, "Error getting team : "},
        {[](TeamApi& a) { (void)a.CreateTeamAsync("n", "d", 1, 2, 0, 3); }, "Error creating team: "},
        {[](TeamApi& a) { (void)a.JoinTeamAsync("t2"); }, "Error joining team t2: "},
        {[](TeamApi& a) { (void)a.LeaveTeamAsync(); }, "Error leaving: "},
        {[](TeamApi& a) { (void)a.UpdateTeamAsync("n", 1, 2, 0, "d", 3); }, "Error: "},
        {[](TeamApi& a) { (void)a.PromoteMemberAsync("s2"); }, "Error: "},
        {[](TeamApi& a) { (void)a.DemoteMemberAsync("s2"); }, "Error demoting member: "},
        {[](TeamApi& a) { (void)a.KickMemberAsync("s2"); }, "Error kicking member: "},
        {[](TeamApi& a) { (void)a.GetJoinRequestsAsync(); }, "Error getting join requests: "},
        {[](TeamApi& a) { (void)a.GetPlayerJoinRequestsAsync(); }, "Error getting player join requests: "},
        {[](TeamApi& a) { (void)a.AcceptJoinRequestAsync("s2"); }, "Error accepting join request: "},
        {[](TeamApi& a) { (void)a.RejectJoinRequestAsync("s2"); }, "Error rejecting join request: "},
        {[](TeamApi& a) { (void)a.IncrementStat(1, "wins"); }, "Error incrementing objective: "},
        {[](TeamApi& a) { (void)a.UpdateTeamStat("wins", StatOp::Set, 1); }, "Error updating team stat: "},
        {[](TeamApi& a) { (void)a.UpdatePlayerStat("wins", StatOp::Set, 1); }, "Error updating player stat: "},
        {[](TeamApi& a) { (void)a.GetTeamTopStatAsync("wins", 5); }, "Error getting team top stat: "},
        {[](TeamApi& a) { (void)a.GetPlayerTopStatAsync("wins", 5); }, "Error getting player top stat: "},
        {[](TeamApi& a) { (void)a.GetTeamCoopEventAsync(3); }, "Error getting coop event 3: "},
        {[](TeamApi& a) { (void)a.IncrementTeamCoopEventAsync(3, 250); }, "Error incrementing Coop Event3 by 250: "},
        {[](TeamApi& a) { (void)a.SetTeamCoopEventClaimedAsync(3, 2, 11); }, "Error setting Coop Event3 reward 2 claimed: "},
        {[](TeamApi& a) { (void)a.CheckTeamCoopEventRewardsAsync(); }, "Error checking rewards Coop Event: "},
        {[](TeamApi& a) { (void)a.GetWarStateAsync("w1"); }, "Error getting war state w1: "},
        {[](TeamApi& a) { (void)a.GetWarRankingAsync("w1", "t1"); }, "Error getting war ranking w1: "},
        {[](TeamApi& a) { (void)a.GetWarPhaseRankingAsync("w1", 2, std::nullopt); },
         "Error getting war phase ranking w1 phase 2: "},
        {[](TeamApi& a) { (void)a.AddWarScoreAsync("w1", 5000000000, 2); }, "Error adding war score w1 +5000000000 (phase 2): "},
    };
    // Only the global pointer is cleared; the fixture still owns the core, which is why it can be
    // put back further down.
    QuorvaneCore::Instance = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console.Clear();
        try {
            // Reaching the line after the call means that no exception came out, which is a
            // failure even if the returned task is faulted.
            c.call(api);
            ADD_FAILURE() << "started without an SDK core";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), why) << "the error itself";
        }
        // The whole list of errors is compared, so a second line fails the case. For
        // LeaveTeamAsync the line is "<TeamApi> Error leaving: " followed by the reason.
        EXPECT_EQ(console.Texts(engine::LogType::Error), std::vector<std::string>{"<TeamApi> " + c.line + why});
    }
    // The health check needs no core; it starts, and hears from the host.
    backend.Server().Route("/").Reply(200, "ok");
    console.Clear();
    EXPECT_TRUE(Value(api.IsServerHealthyAsync()));
    EXPECT_EQ(console.Count(engine::LogType::Error), 0u);
    // The core is put back before the next part, so that the missing host is the one thing left to
    // fail.
    QuorvaneCore::Instance = core;

    // Without a REST host nothing can start, the health check included, which answers false.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"game_id":"g","game_secret":"s"})"));
    // The reset comes after the new settings are loaded, so that the host is looked up in them and
    // found missing.
    QuorvaneSocial::SocialConst::ResetForTests();
    const std::string missing = "Social REST host is not configured (social_rest_host)";
    console.Clear();
    const engine::Task<bool> health = api.IsServerHealthyAsync();
    // Completed without pumping, and successfully: the health check turns even this error into
    // false, though it logs the reason.
    ASSERT_TRUE(health.IsCompletedSuccessfully()) << "at once";
    EXPECT_FALSE(health.Result());
    EXPECT_EQ(console.Texts(engine::LogType::Error),
              std::vector<std::string>{"<TeamApi> Error checking server health: " + missing});
    console.Clear();
    // The same missing host makes an ordinary operation throw, so callers must be ready for
    // exceptions from the call as well as from the task.
    EXPECT_THROW((void)api.JoinTeamAsync("t1"), std::runtime_error);
    EXPECT_EQ(console.Texts(engine::LogType::Error),
              std::vector<std::string>{"<TeamApi> Error joining team t1: " + missing});
    // The single request is the health check that ran while the core pointer was null; none of the
    // calls that threw reached the server.
    EXPECT_EQ(backend.Server().RequestCount(), 1u) << "the one health check with a core missing";
}
