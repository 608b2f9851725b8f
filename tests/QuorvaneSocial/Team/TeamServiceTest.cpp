/*
 * Drives the static TeamService against scripted backend replies and checks what the caller, the
 * event handlers and the console log each get to see. A table of operations is run against one
 * failing reply, and the later tests script single replies to look at empty bodies, conversion and
 * events. A reply has to be scripted before its operation is started, and the task has to be
 * awaited before its result, failure or log lines are read. The console is shared by every call in
 * a test, so log checks depend on when it was last cleared and on the order of the calls.
 */
#include "QuorvaneSocial/Team/TeamService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvaneSocial/Team/TeamApiFixture.h"

using namespace QuorvaneSocial::Team;
using QuorvaneSocial::Core::TeamOperationException;
using Model::Enum::StatOp;
using Model::Enum::TeamType;
using socialtest::TeamApiTest;

namespace {

// The error code 4001 differs from the HTTP status 400 used with it, so a mix-up of the two shows.
// The msg "bad" is what later appears both as the exception's text and at the end of the log
// lines.
const std::string kErrorBody = R"({"error_code":4001,"msg":"bad"})";

// Whatever an operation gives, as "ok" once it succeeded.
template <typename T>
engine::Task<std::string> Ok(engine::Task<T> task) {
    // The value is thrown away, so operations with different result types fit the one signature in
    // the table. A failure is rethrown here and leaves the wrapper unchanged, which lets the test
    // examine the original exception type.
    co_await std::move(task);
    co_return std::string("ok");
}

class TeamServiceTest : public TeamApiTest {
protected:
    std::vector<std::string> ServiceLines() const { return LinesOf("TeamService"); }
    // Rethrows the wrapped exception, as that is the way to learn its type from an exception
    // pointer. The code and status are written only when the inner exception is a
    // TeamOperationException; for another std::exception they keep the caller's values, so the
    // caller must initialise them.
    static std::string InnerMessage(const TeamOperationException& e, long long* code, long long* status) {
        try {
            // The pointer must not be null here: std::rethrow_exception has no defined behaviour
            // for an empty one.
            std::rethrow_exception(e.InnerException());
        } catch (const TeamOperationException& inner) {
            *code = inner.ErrorCode();
            *status = inner.HttpStatus();
            return inner.what();
        } catch (const std::exception& inner) {
            return inner.what();
        }
    }
};

// The three ways a failure can reach the caller. Wraps gives a new exception with its own text,
// keeps the original inside and logs one line. Passes hands over the original exception and logs
// nothing. Quiet logs one line but lets the task succeed with a fallback value.
enum class Kind { Wraps, Passes, Quiet };

struct Operation {
    std::string name;
    std::string path;
    // A function and not a ready task, so building the table sends nothing and the loop can script
    // the reply before the request starts.
    std::function<engine::Task<std::string>()> call;
    Kind kind;
    std::string logText;        // before the failure's message
    std::string exceptionText;  // Wraps; for Quiet the result after the failure
};

// The arguments in each row come back in its expected texts: GetTeamAsync("t1") must log "Error
// getting team t1: ", and claiming with event 3 and reward 2 must log "Error claiming Coop Event3
// reward 2: ". The texts are compared character by character, spacing included, so a change of
// wording in the service needs the same change here.
std::vector<Operation> Operations() {
    using S = TeamService;
    // GetMyTeamIdAsync is the one call without Ok, because its own string result is what the Quiet
    // branch compares; through Ok it would turn into "ok" and hide the fallback.
    return {
        {"GetPlayerAsync", "/player", [] { return Ok(S::GetPlayerAsync()); }, Kind::Wraps, "Error getting my team: ",
         "Failed to retrieve team information"},
        {"GetMyTeamIdAsync", "/player", [] { return S::GetMyTeamIdAsync(); }, Kind::Quiet,
         "Error getting my team ID: ", ""},
        {"GetTeamsAsync", "/team/search", [] { return Ok(S::GetTeamsAsync("mer")); }, Kind::Wraps,
         "Error getting teams: ", "Failed to retrieve teams list"},
        {"GetTeamAsync", "/team/detail", [] { return Ok(S::GetTeamAsync("t1")); }, Kind::Wraps,
         "Error getting team t1: ", "Failed to retrieve team t1"},
        {"CreateTeamAsync", "/team/create", [] { return Ok(S::CreateTeamAsync("M", 10, 1, TeamType::OPEN, 2, "d")); },
         Kind::Passes, "", ""},
        {"JoinTeamAsync", "/team/join", [] { return Ok(S::JoinTeamAsync("t1")); }, Kind::Wraps,
         "Error joining team t1: ", "Failed to join team t1"},
        {"LeaveTeamAsync", "/team/leave", [] { return Ok(S::LeaveTeamAsync()); }, Kind::Wraps, "Error leaving team: ",
         "Failed to leave team"},
        {"UpdateTeamAsync", "/team/update", [] { return Ok(S::UpdateTeamAsync("M", 10, 1, 0, "d", 2)); },
         Kind::Passes, "", ""},
        {"PromoteMemberAsync", "/team/promote_member", [] { return Ok(S::PromoteMemberAsync("s2")); }, Kind::Wraps,
         "Error promoting member: ", "Failed to promote team member"},
        {"DemoteMemberAsync", "/team/demote_member", [] { return Ok(S::DemoteMemberAsync("s2")); }, Kind::Wraps,
         "Error demoting member: ", "Failed to demote team member"},
        {"KickMemberAsync", "/team/kick_member", [] { return Ok(S::KickMemberAsync("s2")); }, Kind::Wraps,
         "Error kicking member: ", "Failed to kick team member"},
        {"GetJoinRequestsAsync", "/team/join_requests", [] { return Ok(S::GetJoinRequestsAsync()); }, Kind::Wraps,
         "Error getting join requests: ", "Failed to get team join requests"},
        {"GetPlayerJoinRequestsAsync", "/team/player_join_requests",
         [] { return Ok(S::GetPlayerJoinRequestsAsync()); }, Kind::Wraps, "Error getting player join requests: ",
         "Failed to get team join requests"},
        {"AcceptJoinRequestAsync", "/team/accept", [] { return Ok(S::AcceptJoinRequestAsync("s2")); }, Kind::Wraps,
         "Error accepting join request: ", "Failed to accept join request"},
        {"RejectJoinRequestAsync", "/team/reject", [] { return Ok(S::RejectJoinRequestAsync("s2")); }, Kind::Wraps,
         "Error rejecting join request: ", "Failed to reject join request"},
        {"IncrementStatAsync", "/team/stat/increment", [] { return Ok(S::IncrementStatAsync(5, "wins")); },
         Kind::Passes, "", ""},
        {"UpdateTeamStatAsync", "/team/update_stat", [] { return Ok(S::UpdateTeamStatAsync("wins", StatOp::Set, 7)); },
         Kind::Passes, "", ""},
        {"UpdatePlayerStatAsync", "/player/update_stat",
         [] { return Ok(S::UpdatePlayerStatAsync("coins", StatOp::Incr, 9)); }, Kind::Passes, "", ""},
        {"GetTeamTopStatAsync", "/team/top_stat", [] { return Ok(S::GetTeamTopStatAsync("wins", 3)); }, Kind::Wraps,
         "Error getting team top stat for wins: ", "Failed to retrieve team top stat"},
        {"GetPlayerTopStatAsync", "/player/top_stat", [] { return Ok(S::GetPlayerTopStatAsync("coins", 3)); },
         Kind::Wraps, "Error getting player top stat for coins: ", "Failed to retrieve player top stat"},
        {"GetTeamCoopEventAsync", "/team_coop_event", [] { return Ok(S::GetTeamCoopEventAsync(3)); }, Kind::Wraps,
         "Error getting Coop Event3: ", "Failed to get team coop_event"},
        {"IncrementTeamCoopEventAsync", "/team_coop_event/increment",
         [] { return Ok(S::IncrementTeamCoopEventAsync(3, 250)); }, Kind::Wraps, "Error incrementing Coop Event3: ",
         "Failed to increment team coop_event"},
        {"SetTeamCoopEventClaimedAsync", "/team_coop_event/set_claimed",
         [] { return Ok(S::SetTeamCoopEventClaimedAsync(3, 2, 11)); }, Kind::Wraps,
         "Error claiming Coop Event3 reward 2: ", "Failed to claim team Coop Eventreward"},
        {"CheckTeamCoopEventRewardsAsync", "/team_coop_event/check_rewards",
         [] { return Ok(S::CheckTeamCoopEventRewardsAsync()); }, Kind::Wraps, "Error checking rewards Coop Event: ",
         "Failed to check team coop_event rewards"},
        {"GetWarStateAsync", "/team_war/state", [] { return Ok(S::GetWarStateAsync("w1")); }, Kind::Wraps,
         "Error getting team war state: ", "Failed to get team war state"},
        {"GetWarRankingAsync", "/team_war/ranking", [] { return Ok(S::GetWarRankingAsync("w1")); }, Kind::Wraps,
         "Error getting team war ranking: ", "Failed to get team war ranking"},
        {"GetWarPhaseRankingAsync", "/team_war/phase_ranking", [] { return Ok(S::GetWarPhaseRankingAsync("w1", 2)); },
         Kind::Wraps, "Error getting team war phase ranking: ", "Failed to get team war phase ranking"},
        {"AddWarScoreAsync", "/team_war/add_score", [] { return Ok(S::AddWarScoreAsync("w1", 5, 2)); }, Kind::Wraps,
         "Error adding team war score: ", "Failed to add team war score"},
    };
}

}  // namespace

// Each row gets the same 400 reply and then takes the branch of its Kind. For JoinTeamAsync the
// caller must see "Failed to join team t1", the inner exception must say "bad" with 4001 and 400,
// and the log must hold just "Error joining team t1: bad".
TEST_F(TeamServiceTest, AnHttpErrorPassesThroughTheFiveWritesAndIsWrappedAndLoggedByTheRest) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // The log is compared as a whole list, so lines left by the previous row would make this
        // one fail.
        console.Clear();
        // Scripted anew for each row, since two rows share the path "/player" and each needs a
        // reply of its own.
        backend.Script(op.path).Reply(400, kErrorBody);
        const engine::Task<std::string> task = op.call();
        // A fatal check inside the loop ends the whole test, so the rows after a task that does
        // not finish are not run.
        ASSERT_TRUE(Await(task));
        if (op.kind == Kind::Quiet) {
            // A Quiet failure must look like success: the task completes with an empty string. The
            // result is read only after that is known, and a faulted task shows up as "(failed)"
            // in the message.
            EXPECT_EQ(task.IsCompletedSuccessfully() ? task.Result() : "(failed)", op.exceptionText);
            EXPECT_EQ(ServiceLines(), std::vector<std::string>{op.logText + "bad"});
            continue;
        }
        const auto failure = TeamFailure(task);
        // On failure this prints what the task did instead, so a success can be told from an
        // exception of another type.
        ASSERT_TRUE(failure.has_value()) << Failure(task).value_or("(succeeded)");
        if (op.kind == Kind::Passes) {
            // All four parts of the reply must survive: text, error code, HTTP status and the raw
            // body, since the caller has no inner exception to look them up in.
            EXPECT_STREQ(failure->what(), "bad");
            EXPECT_EQ(failure->ErrorCode(), 4001);
            EXPECT_EQ(failure->HttpStatus(), 400);
            EXPECT_EQ(failure->Body(), kErrorBody);
            EXPECT_TRUE(ServiceLines().empty());
            continue;
        }
        // The wrapper itself carries no details of the reply: code and status are zero and there
        // is no body. A caller who needs them has to go to the inner exception.
        EXPECT_EQ(failure->what(), op.exceptionText);
        EXPECT_EQ(failure->ErrorCode(), 0);
        EXPECT_EQ(failure->HttpStatus(), 0);
        EXPECT_FALSE(failure->Body().has_value());
        // Starting from zero makes the checks below fail when the inner exception is of another
        // type, because InnerMessage then leaves both untouched.
        long long code = 0;
        long long status = 0;
        EXPECT_EQ(InnerMessage(*failure, &code, &status), "bad");
        EXPECT_EQ(code, 4001);
        EXPECT_EQ(status, 400);
        // The log line ends in the original message "bad", not in the wrapper's text, so the cause
        // can be read from the console alone.
        EXPECT_EQ(ServiceLines(), std::vector<std::string>{op.logText + "bad"});
    }
    // The table has 28 rows: 22 that wrap, 5 that pass and 1 that is quiet. Adding or dropping a
    // row breaks this count on purpose, so the number has to be changed along with the table.
    EXPECT_EQ(Operations().size() + 1, 29u) << "and the health check";
}

// The five passing writes let only a TeamOperationException through. Anything else is treated as
// in the wrapping operations: a new exception with fixed text, the cause inside it and one log
// line. No reply is scripted, because the failure does not come from one.
TEST_F(TeamServiceTest, ThePassingWritesStillWrapWhatIsNotATeamOperationException) {
    // A StatOp outside the enumeration cannot be written: a std::out_of_range from below.
    const auto task = TeamService::UpdateTeamStatAsync("wins", static_cast<StatOp>(7), 1);
    ASSERT_TRUE(Await(task));
    const auto failure = TeamFailure(task);
    ASSERT_TRUE(failure.has_value());
    EXPECT_STREQ(failure->what(), "Failed to update team stat");
    // The inner exception keeps its original type, so a caller can still tell a bad argument from
    // a failed request.
    EXPECT_THROW(std::rethrow_exception(failure->InnerException()), std::out_of_range);
    ASSERT_EQ(ServiceLines().size(), 1u);
    // A search that may match only at position 0 tests for a prefix. The remainder is the text of
    // the std::out_of_range, which the test leaves open.
    EXPECT_EQ(ServiceLines()[0].rfind("Error updating team stat: ", 0), 0u);
}

// Status 201 counts as success, so an empty body is no HTTP error and each operation decides what
// it means. Of the ten paths, three give an empty list, four give a null pointer and three fail.
TEST_F(TeamServiceTest, RepliesWithoutABodyBecomeEmptyValuesOrFailures) {
    for (const char* path : {"/team/search", "/team/join_requests", "/team/player_join_requests", "/team/top_stat",
                             "/player/top_stat", "/team_war/state", "/team_war/ranking", "/team/join", "/team/detail",
                             "/team_coop_event"}) {
        backend.Script(path).Reply(201, "");
    }
    const auto teams = Value(TeamService::GetTeamsAsync("x"));
    // Null and empty are different answers: these three must return a real, empty list, so callers
    // can loop over it without a null check.
    ASSERT_NE(teams, nullptr);
    EXPECT_TRUE(teams->empty());
    const auto teamTop = Value(TeamService::GetTeamTopStatAsync("w", 1));
    ASSERT_NE(teamTop, nullptr);
    EXPECT_TRUE(teamTop->empty());
    const auto playerTop = Value(TeamService::GetPlayerTopStatAsync("w", 1));
    ASSERT_NE(playerTop, nullptr);
    EXPECT_TRUE(playerTop->empty());
    // Operations that return a single object report an empty body as null, without an exception
    // and without a log line. Callers must therefore test the pointer even after a success.
    EXPECT_EQ(Value(TeamService::GetWarStateAsync("w1")), nullptr);
    EXPECT_EQ(Value(TeamService::GetWarRankingAsync("w1")), nullptr);
    EXPECT_EQ(Value(TeamService::GetTeamAsync("t1")), nullptr);
    EXPECT_EQ(Value(TeamService::GetTeamCoopEventAsync(1)), nullptr);
    // Has to stand before the three failing calls, which each add a line; the count of 3 further
    // down relies on the log being empty here.
    EXPECT_TRUE(ServiceLines().empty());

    // All three are started before the first is awaited. Each uses a path of its own, so the
    // replies cannot be swapped between them.
    const auto requests = TeamService::GetJoinRequestsAsync();
    const auto mine = TeamService::GetPlayerJoinRequestsAsync();
    const auto join = TeamService::JoinTeamAsync("t1");
    ASSERT_TRUE(Await(requests));
    ASSERT_TRUE(Await(mine));
    ASSERT_TRUE(Await(join));
    EXPECT_STREQ(TeamFailure(requests)->what(), "Failed to get team join requests");
    EXPECT_STREQ(TeamFailure(mine)->what(), "Failed to get team join requests");
    EXPECT_STREQ(TeamFailure(join)->what(), "Failed to join team t1");
    EXPECT_EQ(ServiceLines().size(), 3u);

    // A list with an absent entry fails the join requests as a whole.
    backend.Script("/team/join_requests").Reply(200, R"([{"social_id":"s2","role":0},null])");
    const auto partial = TeamService::GetJoinRequestsAsync();
    ASSERT_TRUE(Await(partial));
    ASSERT_TRUE(TeamFailure(partial).has_value());
    // The null entry shows up as the cause inside the wrapper. The valid entry "s2" before it is
    // given up too, so a caller never gets a list that is silently too short.
    EXPECT_THROW(std::rethrow_exception(TeamFailure(partial)->InnerException()), std::invalid_argument);
}

TEST_F(TeamServiceTest, RepliesAreConvertedInReplyOrder) {
    backend.Script("/team/join_requests")
        .Reply(200, R"([{"social_id":"s2","role":0,"score":4,"player_info":{"player_name":"Ann","status":6}},
                        {"social_id":"s3","role":0}])");
    // The ids are deliberately out of order, so sorting would be noticed, and the last object has
    // no team_id at all.
    backend.Script("/team/player_join_requests").Reply(200, R"([{"team_id":"t3"},{"team_id":"t1"},{}])");
    backend.Script("/team_war/state").Reply(200, R"({"state":{"my_team_id":"t1","outcome":"won"}})");
    backend.Script("/team_war/phase_ranking").Reply(200, R"({"ranking":{"board":[{"social_id":"s1","score":40}]}})");
    // Three replies are queued on one path and used up in this order by the three GetMyTeamIdAsync
    // calls at the end. Another request to "/player" in between would shift them.
    backend.Script("/player").Reply(200, R"({"social_id":"s1","team":{"team_id":"t7"}})");
    backend.Script("/player").Reply(200, R"({"social_id":"s1","team":null})");
    backend.Script("/player").Reply(200, R"({"social_id":"s1","team":{"name":"no id"}})");

    const auto requests = Value(TeamService::GetJoinRequestsAsync());
    ASSERT_EQ(requests.size(), 2u);
    // The id comes from the outer social_id, while name and status are taken from the nested
    // player_info. The second request has no player_info and must still be converted, not dropped.
    EXPECT_EQ(requests[0].id, "s2");
    EXPECT_EQ(requests[0].name, "Ann");
    EXPECT_EQ(requests[0].status, 6);
    EXPECT_EQ(requests[1].id, "s3");
    // The entry without an id stays in its place as an empty optional, so positions in the result
    // match positions in the reply.
    EXPECT_EQ(Value(TeamService::GetPlayerJoinRequestsAsync()),
              (std::vector<std::optional<std::string>>{"t3", "t1", std::nullopt}));
    const auto state = Value(TeamService::GetWarStateAsync("w1"));
    ASSERT_NE(state, nullptr);
    // The state is taken out of its enclosing "state" object, and an outcome of "won" makes it
    // count as finished.
    EXPECT_TRUE(state->IsFinished());
    const auto ranking = Value(TeamService::GetWarPhaseRankingAsync("w1", 2, "t2"));
    ASSERT_NE(ranking, nullptr);
    ASSERT_EQ(ranking->Board.size(), 1u);
    EXPECT_EQ(ranking->Board[0].Score, 40);
    // The optional third argument must reach the server as team_id; the ranking in the reply would
    // look the same without it.
    EXPECT_EQ(backend.Calls("/team_war/phase_ranking").at(0).body["team_id"], "t2");

    // The first reply holds an id. The other two succeed with an empty string and log nothing,
    // which sets them apart from the failed request in the table, where the same empty string
    // comes with a log line.
    EXPECT_EQ(Value(TeamService::GetMyTeamIdAsync()), "t7");
    EXPECT_EQ(Value(TeamService::GetMyTeamIdAsync()), "") << "outside a team";
    EXPECT_EQ(Value(TeamService::GetMyTeamIdAsync()), "") << "a team without an id";
    EXPECT_TRUE(ServiceLines().empty());
}

TEST_F(TeamServiceTest, OnlyAnOpenJoinAndASuccessfulLeaveRaiseAndTheyDoSoBeforeTheCallerResumes) {
    int joined = 0;
    int disposed = 0;
    TeamService::OnTeamJoined().Add([&] { ++joined; });
    TeamService::OnDispose().Add([&] { ++disposed; });
    // What the caller saw when it resumed.
    const auto seenAfter = [&](auto task) -> engine::Task<int> {
        // The counters are read directly after the operation resumes this coroutine, with no frame
        // in between. A handler that ran later would be missing from the number.
        co_await std::move(task);
        // Packs both counters into one number: 10 is one join and no dispose, 11 is one of each.
        co_return joined * 10 + disposed;
    };

    // A team_type of 0 is the open team that raises the event at once. With 1 the join succeeds
    // but the number stays at 10, so the only join counted is still this one.
    backend.Script("/team/join").Reply(200, R"({"team_id":"t1","team_type":0})");
    EXPECT_EQ(Value(seenAfter(TeamService::JoinTeamAsync("t1"))), 10);
    backend.Script("/team/join").Reply(200, R"({"team_id":"t2","team_type":1})");
    EXPECT_EQ(Value(seenAfter(TeamService::JoinTeamAsync("t2"))), 10) << "a closed team raises nothing yet";
    // An empty body is enough for a leave to succeed and raise OnDispose, whereas a join with an
    // empty body fails.
    backend.Script("/team/leave").Reply(200, "");
    EXPECT_EQ(Value(seenAfter(TeamService::LeaveTeamAsync())), 11);
    backend.Script("/team/leave").Reply(409, R"({"error_code":409,"msg":"not in a team"})");
    const auto failedLeave = TeamService::LeaveTeamAsync();
    ASSERT_TRUE(Await(failedLeave));
    // The failed leave must not raise OnDispose; the final check that disposed is still 1 covers
    // it.
    EXPECT_TRUE(failedLeave.IsFaulted());

    // These replies look just like that of an open join. If the service raised OnTeamJoined from
    // the reply's content and not from the operation, joined would climb above 1.
    for (const char* path : {"/team/kick_member", "/team/promote_member", "/team/demote_member", "/team/accept",
                             "/team/reject"}) {
        backend.Script(path).Reply(200, R"({"team_id":"t1","team_type":0})");
    }
    Done(TeamService::KickMemberAsync("s2"));
    Done(TeamService::PromoteMemberAsync("s2"));
    Done(TeamService::DemoteMemberAsync("s2"));
    Done(TeamService::AcceptJoinRequestAsync("s2"));
    Done(TeamService::RejectJoinRequestAsync("s2"));
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(disposed, 1);
}

TEST_F(TeamServiceTest, AThrowingJoinOrDisposeHandlerIsLoggedAndNeitherStopsTheOthersNorFailsTheCall) {
    std::vector<std::string> heard;
    // The handler that throws is added first, so the second one is heard only if the service
    // carries on after the exception.
    TeamService::OnTeamJoined().Add([&] {
        heard.push_back("joined 1");
        throw std::runtime_error("chat down");
    });
    TeamService::OnTeamJoined().Add([&] { heard.push_back("joined 2"); });
    TeamService::OnDispose().Add([&] { throw std::logic_error("gone"); });
    TeamService::OnDispose().Add([&] { heard.push_back("disposed 2"); });

    backend.Script("/team/join").Reply(200, R"({"team_id":"t1","team_type":0})");
    const auto team = Value(TeamService::JoinTeamAsync("t1"));
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->TeamId, "t1");
    backend.Script("/team/leave").Reply(200, "");
    Done(TeamService::LeaveTeamAsync());
    // "disposed 2" is present although the handler before it threw, and both calls still
    // succeeded.
    EXPECT_EQ(heard, (std::vector<std::string>{"joined 1", "joined 2", "disposed 2"}));
    EXPECT_EQ(ServiceLines(), (std::vector<std::string>{"Error in OnTeamJoined handler: chat down",
                                                        "Error in OnDispose handler: gone"}));

    // The triggers raise as they are.
    EXPECT_THROW(TeamService::TriggerTeamJoined(), std::runtime_error);
    // Direct triggers run the handlers again and "joined 1" is added to heard once more, so these
    // two checks have to follow the comparison above.
    EXPECT_THROW(TeamService::TriggerDispose(), std::logic_error);
}

TEST_F(TeamServiceTest, TriggersRaiseTheirEventWithTheMessageInAddOrder) {
    std::vector<std::string> heard;
    // Both calls must come before the first Add, since they check that raising an event nobody
    // listens to does nothing.
    TeamService::TriggerDispose();  // no handlers
    TeamService::TriggerMemberLeft(std::make_shared<MemberLeftMessage>());

    // Add returns a token for this one registration, which is kept because Remove takes the token
    // and not the handler.
    const auto once = TeamService::OnMemberLeft().Add([&](const std::shared_ptr<MemberLeftMessage>& m) {
        heard.push_back("left:" + m->SocialId.value_or("?"));
    });
    TeamService::OnMemberLeft().Add([&](const std::shared_ptr<MemberLeftMessage>& m) {
        heard.push_back("again:" + m->SocialId.value_or("?"));
    });
    TeamService::OnMemberJoined().Add([&](const std::shared_ptr<JoinAcceptMessage>& m) {
        heard.push_back("joined:" + m->TargetSocialId.value_or("?"));
    });
    TeamService::OnMemberRoleUpdated().Add([&](const std::shared_ptr<MemberRoleUpdatedMessage>& m) {
        heard.push_back("role:" + std::to_string(m->OldRole) + ">" + std::to_string(m->NewRole));
    });
    const auto kicked = [&] { heard.push_back("kicked"); };
    TeamService::OnPlayerKicked().Add(kicked);
    // Adding the same handler again makes a second registration with its own token, so one trigger
    // calls it twice.
    const auto twice = TeamService::OnPlayerKicked().Add(kicked);

    // The handlers dereference their message without a check, so the service has to stop a null
    // message before it reaches them.
    TeamService::TriggerMemberLeft(nullptr);
    TeamService::TriggerMemberJoined(nullptr);
    TeamService::TriggerMemberRoleUpdated(nullptr);
    EXPECT_TRUE(heard.empty()) << "an absent message raises nothing";

    auto left = std::make_shared<MemberLeftMessage>();
    left->SocialId = "s4";
    auto accepted = std::make_shared<JoinAcceptMessage>();
    accepted->TargetSocialId = "s5";
    auto role = std::make_shared<MemberRoleUpdatedMessage>();
    role->OldRole = 1;
    role->NewRole = 2;
    TeamService::TriggerMemberLeft(left);
    TeamService::TriggerMemberJoined(accepted);
    TeamService::TriggerMemberRoleUpdated(role);
    TeamService::TriggerPlayerKicked();
    // The two OnMemberLeft handlers answer in the order they were added, and the role entry reads
    // old before new: 1>2. "kicked" appears twice for its two registrations.
    EXPECT_EQ(heard, (std::vector<std::string>{"left:s4", "again:s4", "joined:s5", "role:1>2", "kicked", "kicked"}));

    heard.clear();
    EXPECT_TRUE(TeamService::OnMemberLeft().Remove(once));
    EXPECT_TRUE(TeamService::OnPlayerKicked().Remove(twice));
    // A token works once. The second attempt returns false and must not take away the equal
    // handler that is still registered, so one "kicked" remains below.
    EXPECT_FALSE(TeamService::OnPlayerKicked().Remove(twice));
    TeamService::TriggerMemberLeft(left);
    TeamService::TriggerPlayerKicked();
    EXPECT_EQ(heard, (std::vector<std::string>{"again:s4", "kicked"}));
    // No line above assigns Type, so the messages must carry the right one without help from
    // whoever creates them.
    EXPECT_EQ(left->Type, ChatMessageType::MEMBER_LEFT);
    EXPECT_EQ(accepted->Type, ChatMessageType::JOIN_ACCEPT);
    EXPECT_EQ(role->Type, ChatMessageType::MEMBER_ROLE_UPDATED);
}
