/*
 * Checks the static team facade that sits on top of the team service, mostly by scripting single
 * backend replies and comparing both the returned value and the console lines tagged TeamManager.
 * Reads turn a failure into a log line and a fallback value, while writes log it and let the
 * exception through to the caller. Further tests cover request fields and defaults, the mirroring
 * of service events, and a full team life against the fake backend. Console lines and scripted
 * replies are shared state within a test, so the console is cleared before a step whose lines are
 * counted.
 */
#include "QuorvaneSocial/Team/TeamManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/TeamApiFixture.h"
#include "QuorvaneSocial/Team/TeamService.h"

using namespace QuorvaneSocial::Team;
using QuorvaneSocial::Core::TeamOperationException;
using Model::Enum::TeamType;
using socialtest::TeamApiTest;
using Json = nlohmann::json;

namespace {

// The code 4001 differs from the HTTP status 400 it is sent with, so a test can tell the two
// apart.
const std::string kErrorBody = R"({"error_code":4001,"msg":"bad"})";

// Turns a task of any result type into a task of a string, which lets reads with different results
// share one table of cases. Both parameters are taken by value because the coroutine may suspend:
// a reference to a temporary lambda would dangle by the time show is called.
template <typename T, typename F>
engine::Task<std::string> Show(engine::Task<T> task, F show) {
    T value = co_await std::move(task);
    co_return show(value);
}

// Gives the ids in list order, as "[t1,t2]", and "[]" for an empty list. A team without an id
// shows as "?".
std::string TeamIds(const TeamManager::TeamList& teams) {
    std::string ids = "[";
    // The comma depends on the length so far: before the first team ids holds just the bracket,
    // length 1, so no comma is added; after "t1" it is longer, so the next id gets one.
    for (const auto& team : teams) ids += (ids.size() > 1 ? "," : "") + team->id.value_or("?");
    return ids + "]";
}

// Keeps a null list apart from an empty one: "null" against "0". The top-stat reads are expected
// to fall back to an empty list, which a plain size check could not tell from a crash-prone null.
template <typename P>
std::string SizeOrNull(const std::shared_ptr<P>& p) {
    return p ? std::to_string(p->size()) : "null";
}

using TeamManagerTest = TeamApiTest;

}  // namespace

// Each case makes one backend route fail and pins what the caller gets and what is logged. The
// part of the line before the colon is the facade's, the rest is the message of the service's
// exception.
TEST_F(TeamManagerTest, ReadsNeverFailButLogAndFallBack) {
    struct Case {
        std::string path;
        // A function rather than a ready task, so the request starts only after the failing reply
        // has been scripted for its path.
        std::function<engine::Task<std::string>()> call;
        std::string fallback;
        std::string line;  // "" when the service already logged and gave its own value
    };
    // Separates a null record from a default one, which prints as "id 0 members 0". The event
    // reads fall back to the default record, while the war reads further down fall back to null.
    const auto coop = [](const std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>& e) {
        return e ? "id " + std::to_string(e->Id) + " members " + std::to_string(e->Members.size()) : "null";
    };
    const std::vector<Case> cases = {
        {"/team/suggest", [] { return Show(TeamManager::SuggestedTeams(), TeamIds); }, "[]",
         "Error getting suggested teams: Failed to retrieve teams list"},
        {"/team/search", [] { return Show(TeamManager::Search("mer"), TeamIds); }, "[]",
         "Error getting suggested teams: Failed to retrieve teams list"},
        {"/team/detail",
         [] {
             // The fallback is a default Team, not null: capacity 50 with neither id nor members
             // set. Callers can therefore use the pointer, but have to look at the id to know
             // whether a team was found.
             return Show(TeamManager::GetTeam("t1"), [](const std::shared_ptr<Team>& t) {
                 return std::to_string(t->capacity) + (t->id ? " with id" : " no id") +
                        (t->members ? " members" : " no members");
             });
         },
         "50 no id no members", "Error getting team: Failed to retrieve team t1"},
        {"/player", [] { return TeamManager::GetMyTeamId(); }, "", ""},
        {"/team/player_join_requests",
         [] {
             return Show(TeamManager::GetMyJoinRequests(),
                         [](const std::vector<std::optional<std::string>>& ids) { return std::to_string(ids.size()); });
         },
         "0", "Error getting my join requests : Failed to get team join requests"},
        {"/team_coop_event", [=] { return Show(TeamManager::GetTeamCoopEvent(3), coop); }, "id 0 members 0",
         "Error getting Coop Event 3: Failed to get team coop_event"},
        {"/team/top_stat",
         [] { return Show(TeamManager::GetTeamTopStat("wins"), SizeOrNull<Model::Response::TeamTopStatResponse>); },
         "0", "Error getting team top stat for wins: Failed to retrieve team top stat"},
        {"/player/top_stat",
         [] {
             return Show(TeamManager::GetPlayerTopStat("coins"), SizeOrNull<Model::Response::PlayerTopStatResponse>);
         },
         "0", "Error getting player top stat for coins: Failed to retrieve player top stat"},
        {"/team_coop_event/check_rewards", [=] { return Show(TeamManager::CheckTeamCoopEventRewards(), coop); },
         "id 0 members 0", "Error checking rewards Coop Event: Failed to check team coop_event rewards"},
        {"/team_war/state",
         [] {
             return Show(TeamManager::GetWarState("w1"),
                         [](const std::shared_ptr<War::Model::WarState>& s) { return s ? "state" : "null"; });
         },
         "null", "Error getting team war state: Failed to get team war state"},
        {"/team_war/ranking",
         [] {
             return Show(TeamManager::GetWarRanking("w1"),
                         [](const std::shared_ptr<War::Model::WarRanking>& r) { return r ? "ranking" : "null"; });
         },
         "null", "Error getting team war ranking: Failed to get team war ranking"},
        {"/team_war/phase_ranking",
         [] {
             return Show(TeamManager::GetWarPhaseRanking("w1", 2),
                         [](const std::shared_ptr<War::Model::WarRanking>& r) { return r ? "ranking" : "null"; });
         },
         "null", "Error getting team war phase ranking: Failed to get team war phase ranking"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Without this the lines of the previous case would still be counted, and the exact
        // comparison below would fail.
        console.Clear();
        backend.Script(c.path).Reply(400, kErrorBody);
        EXPECT_EQ(Value(c.call()), c.fallback);
        // Compares the whole list, so a second line from the facade fails the case just as a
        // missing one does. A case without a line expects an empty list.
        EXPECT_EQ(LinesOf("TeamManager"), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }

    // The health check: the service's false, no line of the facade's.
    backend.Server().Route("/").Reply(503, "busy");
    console.Clear();
    EXPECT_FALSE(Value(TeamManager::IsUserOnline()));
    EXPECT_TRUE(LinesOf("TeamManager").empty());
    backend.Server().Route("/").Reply(200, "ok");
    EXPECT_TRUE(Value(TeamManager::IsUserOnline()));

    // A body-less success gives what the service got, the default record only after a failure.
    backend.Script("/team_coop_event").Reply(201, "");
    backend.Script("/team_coop_event/check_rewards").Reply(201, "");
    // Null here, against "id 0 members 0" for the same read after a 400 above: a success without a
    // body is passed on as it came.
    EXPECT_EQ(Value(TeamManager::GetTeamCoopEvent(3)), nullptr);
    EXPECT_EQ(Value(TeamManager::CheckTeamCoopEventRewards()), nullptr);
    // A team reply without a body fails the conversion: the empty Team.
    backend.Script("/team/detail").Reply(201, "");
    console.Clear();
    EXPECT_FALSE(Value(TeamManager::GetTeam("t1"))->id.has_value());
    ASSERT_EQ(LinesOf("TeamManager").size(), 1u);
    // rfind with position 0 looks only at the start of the line, so this is a prefix test. The
    // rest is the text of the conversion error, which is left open.
    EXPECT_EQ(LinesOf("TeamManager")[0].rfind("Error getting team: ", 0), 0u);
}

// Writes have no fallback: the caller has to learn that nothing was stored. The log line is the
// facade's prefix followed by the same message that the exception carries.
TEST_F(TeamManagerTest, WritesLogAndRethrowTheServicesFailure) {
    struct Case {
        std::string path;
        std::function<engine::Task<void>()> call;
        std::string line;
        std::string thrown;
    };
    const std::vector<Case> cases = {
        {"/team_coop_event/increment", [] { return TeamManager::IncrementTeamCoopEvent(3, 250); },
         "Error incrementing Coop Event 3 by 250: Failed to increment team coop_event",
         "Failed to increment team coop_event"},
        {"/team_coop_event/set_claimed", [] { return TeamManager::SetTeamCoopEventClaimed(3, 2, 11); },
         "Error setting Coop Event 3 reward 2 claimed: Failed to claim team Coop Eventreward",
         "Failed to claim team Coop Eventreward"},
        {"/team_war/add_score", [] { return TeamManager::AddWarScore("w1", 5, 2); },
         "Error adding team war score: Failed to add team war score", "Failed to add team war score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        console.Clear();
        backend.Script(c.path).Reply(400, kErrorBody);
        // The task is held because it is read after it ends: Await runs it, and only then can its
        // failure be taken out.
        const auto task = c.call();
        ASSERT_TRUE(Await(task));
        ASSERT_TRUE(TeamFailure(task).has_value());
        // c.thrown is a std::string, so this compares the text and not the two pointers.
        EXPECT_EQ(TeamFailure(task)->what(), c.thrown);
        EXPECT_EQ(LinesOf("TeamManager"), std::vector<std::string>{c.line});
    }
}

// The facade takes name, badge, description, type, required level and then an optional capacity.
// Distinct values for the two numbers, 7 and 5, make a swapped badge and level show up in the body
// that was sent.
TEST_F(TeamManagerTest, CreateTeamSendsItsValuesByNameAndLogsARefusalWithItsCodes) {
    backend.Script("/team/create").Reply(400, kErrorBody);
    const auto refused = TeamManager::CreateTeam("Merge", 7, "fast", TeamType::CLOSED, 5);
    ASSERT_TRUE(Await(refused));
    const auto failure = TeamFailure(refused);
    ASSERT_TRUE(failure.has_value());
    // Unlike the writes in the table above, the message here is the backend's own msg, and status,
    // code and raw body are all kept on the exception and repeated in the log line.
    EXPECT_STREQ(failure->what(), "bad");
    EXPECT_EQ(failure->HttpStatus(), 400);
    EXPECT_EQ(failure->ErrorCode(), 4001);
    EXPECT_EQ(failure->Body(), kErrorBody);
    EXPECT_EQ(LinesOf("TeamManager"),
              std::vector<std::string>{"Error creating team: http=400 code=4001 msg=\"bad\" body=\"" + kErrorBody + "\""});
    // The call is recorded even though it was refused, so the body can be checked after the
    // failure.
    const Json sent = backend.Calls("/team/create").at(0).body;
    EXPECT_EQ(sent["name"], "Merge");
    EXPECT_EQ(sent["badge"], 7);
    EXPECT_EQ(sent["description"], "fast");
    // The enum goes over the wire as its number, CLOSED as 1.
    EXPECT_EQ(sent["team_type"], 1);
    EXPECT_EQ(sent["required_level"], 5);
    EXPECT_EQ(sent["capacity"], 0) << "by default";

    // A 201 without a body leaves nothing to build a Team from, so creation fails although the
    // status is a success.
    backend.Script("/team/create").Reply(201, "");
    console.Clear();
    const auto empty = TeamManager::CreateTeam("Merge", 7, "fast", TeamType::OPEN, 5, 20);
    ASSERT_TRUE(Await(empty));
    // Rethrown to check the type: this failure comes from the conversion and is a
    // std::invalid_argument, so it carries no HTTP status or error code to log.
    EXPECT_THROW(std::rethrow_exception(empty.Exception()), std::invalid_argument);
    ASSERT_EQ(LinesOf("TeamManager").size(), 1u);
    EXPECT_EQ(LinesOf("TeamManager")[0], std::string("Error creating team: ") + *Failure(empty));
    EXPECT_EQ(backend.Calls("/team/create").at(1).body["capacity"], 20);

    // Both reads are called without a limit and their results are dropped; only the request bodies
    // matter, which show the default of 100.
    backend.Script("/team/top_stat").Reply(200, "[]");
    backend.Script("/player/top_stat").Reply(200, "[]");
    (void)Value(TeamManager::GetTeamTopStat("wins"));
    (void)Value(TeamManager::GetPlayerTopStat("coins"));
    EXPECT_EQ(backend.Calls("/team/top_stat").at(0).body["limit"], 100);
    EXPECT_EQ(backend.Calls("/player/top_stat").at(0).body["limit"], 100);
}

TEST_F(TeamManagerTest, AnEmptyOrAbsentSearchIsTheSuggestionsAndAnAbsentEntryEmptiesTheList) {
    // Each call uses up one scripted reply, and three calls follow: the plain suggestions, a
    // search with empty text and a search with none.
    for (int i = 0; i < 3; ++i) backend.Script("/team/suggest").Reply(200, R"([{"team_id":"t1"},{"team_id":"t2"}])");
    EXPECT_EQ(TeamIds(Value(TeamManager::SuggestedTeams())), "[t1,t2]");
    EXPECT_EQ(TeamIds(Value(TeamManager::Search(""))), "[t1,t2]");
    EXPECT_EQ(TeamIds(Value(TeamManager::Search(std::nullopt))), "[t1,t2]");
    // Proves that the two searches went to the suggestions route, since the ids alone would not
    // show which route answered.
    EXPECT_TRUE(backend.Calls("/team/search").empty());

    backend.Script("/team/search").Reply(200, R"([{"team_id":"t1"},null,{"team_id":"t2"}])");
    // The null between t1 and t2 spoils the whole conversion: the result is the empty fallback,
    // not "[t1,t2]". The line it logs has the same prefix as a failure of the suggestions.
    EXPECT_EQ(TeamIds(Value(TeamManager::Search("mer"))), "[]");
    ASSERT_EQ(LinesOf("TeamManager").size(), 1u);
    EXPECT_EQ(LinesOf("TeamManager")[0].rfind("Error getting suggested teams: ", 0), 0u);
}

// Handlers are added on the facade and events are fired on the service, so whatever reaches heard
// has passed through the mirroring. The order of heard is the order of firing.
TEST_F(TeamManagerTest, EventsAddedBeforeAnyOtherUseAreMirroredButDisposeIsNot) {
    std::vector<std::string> heard;
    // Nothing of the facade has run in this test before this add (the reset re-armed it).
    TeamManager::OnMemberLeft().Add([&](const std::shared_ptr<MemberLeftMessage>& m) {
        heard.push_back("left:" + m->SocialId.value_or("?"));
    });
    TeamManager::OnTeamJoined().Add([&] { heard.push_back("joined"); });
    TeamManager::OnPlayerKicked().Add([&] { heard.push_back("kicked"); });
    TeamManager::OnMemberJoined().Add([&](const std::shared_ptr<JoinAcceptMessage>&) { heard.push_back("member"); });
    // The token returned by Add is kept because Remove needs it to find this handler again.
    const auto role = TeamManager::OnMemberRoleUpdated().Add(
        [&](const std::shared_ptr<MemberRoleUpdatedMessage>& m) { heard.push_back("role:" + std::to_string(m->NewRole)); });

    auto left = std::make_shared<MemberLeftMessage>();
    left->SocialId = "s4";
    TeamService::TriggerMemberLeft(left);
    // Adds nothing to heard, and the events fired after it still arrive, so a dispose does not cut
    // the facade off from the service.
    TeamService::TriggerDispose();
    TeamService::TriggerTeamJoined();
    TeamService::TriggerPlayerKicked();
    TeamService::TriggerMemberJoined(std::make_shared<JoinAcceptMessage>());
    auto updated = std::make_shared<MemberRoleUpdatedMessage>();
    updated->NewRole = 2;
    TeamService::TriggerMemberRoleUpdated(updated);
    EXPECT_TRUE(TeamManager::OnMemberRoleUpdated().Remove(role));
    // Fired a second time after the removal: "role:2" must still appear just once in heard.
    TeamService::TriggerMemberRoleUpdated(updated);
    EXPECT_EQ(heard, (std::vector<std::string>{"left:s4", "joined", "kicked", "member", "role:2"}));
    // Counts the handlers on the service's side. Several facade events were used above, yet the
    // service holds one for this event; a second would deliver each departure twice.
    EXPECT_EQ(TeamService::OnMemberLeft().Count(), 1u) << "mirrored once";
}

// The same kind of sequence as in the API flow test, but through the facade and the Team, request
// and member objects it returns. Each step relies on the backend state left by the one before, and
// core->userId decides who acts.
TEST_F(TeamManagerTest, ATeamIsFoundMadeJoinedManagedAndLeft) {
    int disposed = 0;
    // Subscribed on the service because the facade does not mirror this event.
    TeamService::OnDispose().Add([&] { ++disposed; });
    int joined = 0;
    TeamManager::OnTeamJoined().Add([&] { ++joined; });

    core->userId = "user-1";
    EXPECT_TRUE(Value(TeamManager::SuggestedTeams()).empty());
    const auto created = Value(TeamManager::CreateTeam("Merge Masters", 4, "fast cars", TeamType::CLOSED, 0, 10));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->id, "t1");
    EXPECT_EQ(created->capacity, 10);
    EXPECT_EQ(created->GetTeamMembers().size(), 1u);

    core->userId = "user-2";
    const auto found = Value(TeamManager::SuggestedTeams());
    ASSERT_EQ(found.size(), 1u);
    Done(found[0]->JoinAsync());
    EXPECT_EQ(joined, 0) << "a closed team: a request only";
    // The id in the list is that of the team asked, t1, and not that of the player who asked.
    EXPECT_EQ(Value(TeamManager::GetMyJoinRequests()), std::vector<std::optional<std::string>>{"t1"});
    EXPECT_EQ(Value(TeamManager::GetMyTeamId()), "");

    core->userId = "user-1";
    const auto requests = Value(created->GetJoinRequestsAsync());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, "s2");
    Done(created->AcceptJoinRequestAsync(requests[0].id));
    // Read anew after the request was accepted, to get a Team whose member list holds both s1 and
    // s2.
    const auto team = Value(TeamManager::GetTeam("t1"));
    const auto members = team->GetTeamMembers();
    ASSERT_EQ(members.size(), 2u);
    // members[1] is s2, who joined last; the member object sends the promotion itself, with user-1
    // as the leader who may do so.
    EXPECT_TRUE(Value(members[1].PromoteMemberAsync()));
    // Checked on another fresh read, since the role has to come from the backend and not from the
    // member object just used.
    EXPECT_EQ(Value(TeamManager::GetTeam("t1"))->members->at(1).role, Model::Enum::TeamMemberRole::COLEADER);

    core->userId = "user-2";
    EXPECT_EQ(Value(TeamManager::GetMyTeamId()), "t1");
    Done(team->LeaveAsync());
    // Leaving fires the service's dispose event once; nothing earlier in the flow, the closed-team
    // request included, has fired it.
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(Value(TeamManager::GetMyTeamId()), "");
    EXPECT_EQ(team->GetTeamMembers().size(), 2u) << "the Team object is not refreshed by a leave";
    // Covers the whole flow: reads log their failures and return a fallback, so a hidden failure
    // would show up here even where the value looked right.
    EXPECT_TRUE(console.Texts(engine::LogType::Error).empty());
}
