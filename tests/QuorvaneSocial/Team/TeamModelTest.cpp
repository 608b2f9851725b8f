/*
 * Exercises teams and their members from server reply to finished action. JSON is parsed into
 * response records, which the service turns into Team and TeamMember objects; the tests then read
 * their fields, refresh them, or start asynchronous calls on them. Tests that call the backend
 * script the reply first, start the call, wait for it, and then look at the object, the body that
 * was sent and the log lines. Membership also depends on the player held in PlayerPrefs, so that
 * has to be stored before it is asked about.
 */
#include "QuorvaneSocial/Team/Team.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Team/TeamApiFixture.h"
#include "QuorvaneSocial/Team/TeamMember.h"
#include "QuorvaneSocial/Team/TeamService.h"
#include "engine/PlayerPrefs.h"

using namespace QuorvaneSocial::Team;
using Model::Enum::StatOp;
using Model::Enum::TeamMemberRole;
using Model::Enum::TeamType;
using Model::Response::TeamResponse;
using socialtest::TeamApiTest;
using Json = nlohmann::json;

namespace {

// The JSON goes through the record's own reader, so absent keys and nulls behave as they do in
// parsing. The result is shared because a team built from it may keep a part of it, which a test
// below compares by identity.
std::shared_ptr<TeamResponse> Reply(const Json& json) {
    return std::make_shared<TeamResponse>(TeamResponse::FromJson(json));
}

// An entry without an id shows as "?" instead of being skipped, so comparing the result checks the
// number and the order of entries as well as the ids.
std::vector<std::string> Ids(const std::vector<TeamMember>& members) {
    std::vector<std::string> ids;
    for (const TeamMember& m : members) ids.push_back(m.id.value_or("?"));
    return ids;
}

class TeamModelTest : public TeamApiTest {
protected:
    // The SDK's stored player.
    void StorePlayer(const Json& player) {
        // The key has to be the one that the social layer reads, or the stored player is never
        // found and the positive membership case fails.
        engine::PlayerPrefs::SetString("SocialDataStorePlayerDataStoreKey", player.dump());
    }
};

}  // namespace

TEST_F(TeamModelTest, ANewTeamAndMemberHoldTheirDefaults) {
    const Team team;
    EXPECT_EQ(team.capacity, 50);
    // An absent list and an empty one are different states. The lookups have to cope with the
    // absent one, which is what a team that was never filled from a reply has.
    EXPECT_FALSE(team.members.has_value());
    EXPECT_TRUE(team.GetTeamMembers().empty());
    EXPECT_FALSE(team.IsMember());
    // GetStatValue gives 0 for a stat that does not exist, so 0 alone does not tell a missing stat
    // from one whose value is zero. GetStat does, by returning null.
    EXPECT_EQ(team.GetStatValue("wins"), 0);
    EXPECT_EQ(team.GetStat("wins"), nullptr);
    const TeamMember member;
    EXPECT_FALSE(member.id.has_value());
    // A fresh member starts as a mere request, so it does not count as a member of the team until
    // a role is given to it.
    EXPECT_EQ(member.role, TeamMemberRole::REQUESTED);
    EXPECT_FALSE(member.stats.has_value());
    EXPECT_EQ(member.GetStatValue("wins"), 0);
}

// Role 0 is a pending request, while roles 1 to 3 count as membership. Of the five entries below,
// s0 is filtered out and four remain.
TEST_F(TeamModelTest, MembersProperAreTheLastThreeRolesAndOnlyTheyAreMembers) {
    const auto team = TeamService::FromTeamResponse(Reply({{"team_members",
                                                            {{{"social_id", "s0"}, {"role", 0}},
                                                             {{"social_id", "s1"}, {"role", 1}},
                                                             {{"social_id", "s2"}, {"role", 2}},
                                                             {{"social_id", "s3"}, {"role", 3}},
                                                             {{"role", 1}}}}}));
    ASSERT_TRUE(team->members.has_value());
    EXPECT_EQ(team->members->size(), 5u) << "requests stay in the list";
    // The filter looks at the role alone: the last entry has role 1 and no id, and still comes
    // through as "?".
    EXPECT_EQ(Ids(team->GetTeamMembers()), (std::vector<std::string>{"s1", "s2", "s3", "?"}));

    struct Case {
        const char* what;
        Json player;
        bool member;
    };
    // The fourth case guards a trap. The player has no social id and the list holds an entry
    // without one, so a plain comparison of two absent ids would call them equal and make the
    // player a member.
    const std::vector<Case> cases = {
        {"a member", {{"social_id", "s2"}}, true},
        {"a request only", {{"social_id", "s0"}}, false},
        {"not in the list", {{"social_id", "s9"}}, false},
        {"no social id, against an entry without one", {{"player_name", "Me"}}, false},
        {"an empty social id", {{"social_id", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes before the new player is stored, so that a player loaded for the
        // previous case cannot decide this one.
        QuorvaneSocial::Social::ResetForTests();
        StorePlayer(c.player);
        EXPECT_EQ(team->IsMember(), c.member);
    }
}

TEST_F(TeamModelTest, StatsAreFoundByTheirExactIdFirstMatchFirst) {
    const auto team = TeamService::FromTeamResponse(Reply(
        {{"team_stat",
          {{"current_stats", {{{"id", "wins"}, {"value", 4}}, {{"id", "wins"}, {"value", 9}}, {{"id", ""}, {"value", 2}}}},
           {"previous_stats", {{{"id", "old"}, {"value", 1}}}}}}}));
    // Two entries share the id "wins", with 4 and 9. The answer is the first one, neither the last
    // nor the sum of 13.
    EXPECT_EQ(team->GetStatValue("wins"), 4);
    // The list does hold an entry whose id is empty, with value 2, so null here shows that an
    // empty id is refused as a search key and not merely missing from the list.
    EXPECT_EQ(team->GetStat(""), nullptr);
    EXPECT_EQ(team->GetStat(std::nullopt), nullptr);
    EXPECT_EQ(team->GetStat("Wins"), nullptr);
    EXPECT_EQ(team->GetStat("old"), nullptr) << "previous objectives do not count";

    TeamMember member;
    // The list has to be created before anything is pushed, because a new member's stats are an
    // empty optional and going through its arrow would be undefined.
    member.stats = std::vector<Model::MemberStat>{};
    member.stats->push_back(Model::MemberStat::FromJson({{"stat_meta_id", "coins"}, {"value", 3}}));
    member.stats->push_back(Model::MemberStat::FromJson({{"stat_meta_id", "coins"}, {"value", 8}}));
    EXPECT_EQ(member.GetStatValue("coins"), 3);
    EXPECT_EQ(member.GetStat(""), nullptr);
    EXPECT_EQ(member.GetStatValue("gems"), 0);
}

TEST_F(TeamModelTest, ConversionsCopyWhatTheyShouldAndNothingElse) {
    // Neighbouring fields carry different values on purpose: score is 10 beside a score_2 of 20,
    // and the record's status is 99 beside 4 in player_info. A copy from the wrong field therefore
    // fails.
    const auto member = TeamMember::FromServerModel(Model::TeamMemberResponse::FromJson(
        {{"social_id", "s4"}, {"score", 10}, {"score_2", 20}, {"helps", 3}, {"role", 2}, {"status", 99},
         {"team_id", "t1"}, {"stats", {{{"stat_meta_id", "coins"}, {"value", 5}}}},
         {"player_info",
          {{"player_name", "Ann"}, {"badge", 7}, {"profile_picture", "p.png"}, {"status", 4}, {"level", 12},
           {"is_online", true}, {"last_seen", 1700000000}}}}));
    EXPECT_EQ(member.id, "s4");
    EXPECT_EQ(member.score, 10);
    EXPECT_EQ(member.helps, 3);
    EXPECT_EQ(member.role, TeamMemberRole::COLEADER);
    EXPECT_EQ(member.name, "Ann");
    EXPECT_EQ(member.badge, 7);
    EXPECT_EQ(member.profilePicture, "p.png");
    EXPECT_EQ(member.status, 4) << "player_info's, not the record's own";
    EXPECT_EQ(member.level, 12);
    EXPECT_TRUE(member.isOnline);
    EXPECT_EQ(member.lastSeen, 1700000000);
    EXPECT_EQ(member.GetStatValue("coins"), 5);
    // The profile is put together from the member's own fields, with the member's id as its social
    // id. Country stays absent, since nothing in the input names one.
    const auto profile = member.GetProfile();
    EXPECT_EQ(profile.playerName, "Ann");
    EXPECT_EQ(profile.socialId, "s4");
    EXPECT_EQ(profile.badge, 7);
    EXPECT_EQ(profile.profilePicture, "p.png");
    EXPECT_EQ(profile.status, 4);
    EXPECT_EQ(profile.level, 12);
    EXPECT_FALSE(profile.country.has_value());

    const auto bare = TeamMember::FromServerModel(Model::TeamMemberResponse::FromJson({{"social_id", "s5"}}));
    EXPECT_FALSE(bare.name.has_value());
    // Conversion turns missing stats into an empty list, whereas a default TeamMember has no list
    // at all. The name has no such substitute and stays absent without player_info.
    ASSERT_TRUE(bare.stats.has_value());
    EXPECT_TRUE(bare.stats->empty());
    // The null is typed as a shared pointer to the record, a form that is accepted beside the
    // plain record used above. Null is an error here, not an empty member.
    EXPECT_THROW(TeamMember::FromServerModel(std::shared_ptr<const Model::TeamMemberResponse>()),
                 std::invalid_argument);

    const auto reply = Reply({{"team_id", "t1"}, {"name", "Merge"}, {"capacity", 30}, {"size", 2},
                              {"description", "fast"}, {"required_level", 5}, {"team_type", 1}, {"badge", 8},
                              {"server_id", 3}, {"online_count", 1}, {"country", "DE"},
                              {"team_stat", {{"current_stats", Json::array()}}}});
    const auto team = TeamService::FromTeamResponse(reply);
    EXPECT_EQ(team->id, "t1");
    EXPECT_EQ(team->name, "Merge");
    EXPECT_EQ(team->capacity, 30);
    EXPECT_EQ(team->size, 2);
    EXPECT_EQ(team->description, "fast");
    EXPECT_EQ(team->requiredLevel, 5);
    EXPECT_EQ(team->type, TeamType::CLOSED);
    EXPECT_EQ(team->badgeId, 8);
    // The team's count comes from online_count, which is 1, and not from size, which is 2.
    EXPECT_EQ(team->count, 1);
    EXPECT_EQ(team->country, "DE");
    EXPECT_EQ(team->teamScore, 0);
    EXPECT_EQ(team->TeamStat, reply->TeamStat) << "the same record";
    ASSERT_TRUE(team->members.has_value()) << "no team_members: an empty list";
    EXPECT_TRUE(team->members->empty());
    EXPECT_THROW(TeamService::FromTeamResponse(nullptr), std::invalid_argument);

    // The refresh keeps id, count, country and the objectives.
    TeamService::UpdateFromResponse(Reply({{"team_id", "t9"}, {"name", "Merge 2"}, {"capacity", 40}, {"size", 3},
                                           {"description", nullptr}, {"required_level", 6}, {"team_type", 0},
                                           {"badge", 9}, {"online_count", 3}, {"country", "FR"},
                                           {"team_stat", {{"current_stats", Json::array()}}},
                                           {"team_members", {{{"social_id", "s7"}, {"role", 3}}}}}),
                                    *team);
    EXPECT_EQ(team->id, "t1");
    EXPECT_EQ(team->count, 1);
    EXPECT_EQ(team->country, "DE");
    // Both replies carry an empty list of objectives, so their contents could not tell them apart.
    // Comparing with the first reply's record shows that the refresh did not swap it for the
    // second.
    EXPECT_EQ(team->TeamStat, reply->TeamStat);
    EXPECT_EQ(team->name, "Merge 2");
    // A refresh overwrites and does not merge: the explicit null removes the earlier "fast"
    // instead of leaving it in place.
    EXPECT_FALSE(team->description.has_value());
    EXPECT_EQ(team->capacity, 40);
    EXPECT_EQ(team->size, 3);
    EXPECT_EQ(team->requiredLevel, 6);
    EXPECT_EQ(team->type, TeamType::OPEN);
    EXPECT_EQ(team->badgeId, 9);
    EXPECT_EQ(Ids(*team->members), std::vector<std::string>{"s7"});
    // A null reply leaves the team as it was, while FromTeamResponse throws for the same input.
    TeamService::UpdateFromResponse(nullptr, *team);
    EXPECT_EQ(team->name, "Merge 2");
    Team fresh;
    TeamService::UpdateFromResponse(Reply({{"name", "x"}}), fresh);
    // A refresh without team_members still turns the absent list of a new team into an empty one,
    // so the list may be dereferenced afterwards.
    ASSERT_TRUE(fresh.members.has_value());
    EXPECT_TRUE(fresh.members->empty());
}

TEST_F(TeamModelTest, JoinAsyncRefreshesTheTeamFromTheReplyByItsOwnId) {
    auto team = std::make_shared<Team>();
    team->id = "t1";
    team->count = 4;
    // The scripted online_count of 9 differs from the 4 set above, so that a refresh which touched
    // the count would show.
    backend.Script("/team/join")
        .Reply(200, R"({"team_id":"t1","name":"Merge","size":2,"online_count":9,"team_type":1,
                        "team_members":[{"social_id":"s1","role":3},{"social_id":"s2","role":1}]})");
    Done(team->JoinAsync());
    EXPECT_EQ(backend.Calls("/team/join").at(0).body["team_id"], "t1");
    EXPECT_EQ(team->count, 4) << "the online count is not refreshed";
    EXPECT_EQ(team->size, 2);
    EXPECT_EQ(Ids(*team->members), (std::vector<std::string>{"s1", "s2"}));

    backend.Script("/team/update").Reply(200, R"({"team_id":"t1","name":"Merge 2","capacity":20})");
    // The numbers passed are all different: 3 is the required level, 5 the badge and 20 the
    // capacity. Arguments that changed places on the way would show up in the body checked below.
    Done(team->UpdateTeamInfoAsync("Merge 2", 3, TeamType::CLOSED, "d", 5, 20));
    const Json sent = backend.Calls("/team/update").at(0).body;
    EXPECT_EQ(sent["name"], "Merge 2");
    EXPECT_EQ(sent["capacity"], 20);
    EXPECT_EQ(sent["required_level"], 3);
    // The team type travels as its number, here 1 for CLOSED, unlike a stat operation, which is
    // sent as text.
    EXPECT_EQ(sent["team_type"], 1);
    EXPECT_EQ(sent["description"], "d");
    EXPECT_EQ(sent["badge"], 5);
    EXPECT_EQ(team->name, "Merge 2");
    EXPECT_EQ(team->capacity, 20);
}

TEST_F(TeamModelTest, ATeamDroppedWhileJoiningIsKeptUntilTheReplyIsApplied) {
    auto team = std::make_shared<Team>();
    team->id = "t1";
    // A weak pointer can tell whether the team still exists without keeping it alive itself.
    std::weak_ptr<Team> watch = team;
    backend.Script("/team/join").Reply(200, R"({"team_id":"t1","name":"Merge","team_type":1})");
    // The task is kept in a local, because it has to outlive the reset of the last outside
    // reference to the team on the next line.
    const auto joining = team->JoinAsync();
    team.reset();
    EXPECT_FALSE(watch.expired()) << "the join holds it";
    Done(joining);
    EXPECT_TRUE(watch.expired()) << "and lets it go once done";

    // The same mid-update, where a failure reaches the caller.
    team = std::make_shared<Team>();
    watch = team;
    backend.Script("/team/update").Reply(400, R"({"error_code":4001,"msg":"bad"})");
    const auto updating = team->UpdateTeamInfoAsync("x", 1, TeamType::OPEN, "d", 1, 10);
    team.reset();
    ASSERT_TRUE(Await(updating));
    // Unlike a join, an update does not swallow the failure: it ends up in the task, and that is
    // why no line is logged under "Team" at the end.
    ASSERT_TRUE(TeamFailure(updating).has_value());
    EXPECT_EQ(TeamFailure(updating)->HttpStatus(), 400) << "the request layer's own, passed through";
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(LinesOf("Team").empty());
}

// These actions end normally on an HTTP error. They log one line and give a fallback: nothing for
// void tasks, an empty list for the join requests, and false for promote and demote.
TEST_F(TeamModelTest, EveryActionLogsAnHttpErrorUnderItsTextAndFallsBack) {
    struct Case {
        std::string path;
        std::function<engine::Task<std::string>(Team& team, const TeamMember& member)> call;
        std::string tag;
        std::string line;
        // Results are compared as text, so that actions returning nothing, a list or a bool fit
        // into one table.
        std::string result;
    };
    // Wraps a void task so that reaching its end becomes visible as "done"; an exception escaping
    // the action would prevent that. The task is taken by value and so lives in the coroutine's
    // own frame. The lambda captures nothing, since captures would stay in the closure and not in
    // that frame.
    const auto done = [](engine::Task<void> task) -> engine::Task<std::string> {
        co_await std::move(task);
        co_return std::string("done");
    };
    // The expected lines come in two forms. Most pair the action's text with a fixed second text,
    // while the two stat actions end with the msg of the server's reply, "bad".
    const std::vector<Case> cases = {
        {"/team/join", [&](Team& t, const TeamMember&) { return done(t.JoinAsync()); }, "Team",
         "Failed to join team: Failed to join team t1", "done"},
        {"/team/leave", [&](Team& t, const TeamMember&) { return done(t.LeaveAsync()); }, "Team",
         "Failed to leave team: Failed to leave team", "done"},
        {"/team/kick_member", [&](Team& t, const TeamMember& m) { return done(t.KickMemberAsync(m)); }, "Team",
         "Failed to kick member: Failed to kick team member", "done"},
        {"/team/join_requests",
         [](Team& t, const TeamMember&) -> engine::Task<std::string> {
             // This coroutine holds the team by reference, so the team has to live until the task
             // is done. The loop below ensures that by waiting for the value while its own pointer
             // is in scope.
             auto requests = co_await t.GetJoinRequestsAsync();
             co_return std::to_string(requests.size());
         },
         "Team", "Failed to get join requests: Failed to get team join requests", "0"},
        {"/team/accept", [&](Team& t, const TeamMember&) { return done(t.AcceptJoinRequestAsync("s2")); }, "Team",
         "Failed to accept join request: Failed to accept join request", "done"},
        {"/team/reject", [&](Team& t, const TeamMember&) { return done(t.RejectJoinRequestAsync("s2")); }, "Team",
         "Failed to reject join request: Failed to reject join request", "done"},
        {"/team/stat/increment", [&](Team& t, const TeamMember&) { return done(t.IncrementStatAsync(1, "wins")); },
         "Team", "Error incrementing objective: bad", "done"},
        {"/team/update_stat", [&](Team& t, const TeamMember&) { return done(t.UpdateStatAsync("wins", StatOp::Set, 3)); },
         "Team", "Error updating team stat: bad", "done"},
        {"/team/promote_member",
         [](Team&, const TeamMember& m) -> engine::Task<std::string> {
             const bool ok = co_await m.PromoteMemberAsync();
             co_return std::string(ok ? "true" : "false");
         },
         "TeamMember", "Failed to promote member: Failed to promote team member", "false"},
        {"/team/demote_member",
         [](Team&, const TeamMember& m) -> engine::Task<std::string> {
             const bool ok = co_await m.DemoteMemberAsync();
             co_return std::string(ok ? "true" : "false");
         },
         "TeamMember", "Failed to demote member: Failed to demote team member", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new team for each case keeps one action's effects out of the next.
        auto team = TeamService::FromTeamResponse(Reply({{"team_id", "t1"}, {"name", "Merge"},
                                                         {"team_members", {{{"social_id", "s2"}, {"role", 1}}}}}));
        const TeamMember member = team->members->at(0);
        // Clearing first matters because the log is compared as a whole list: one leftover line
        // would fail the case, just as a second line from the action would.
        console.Clear();
        backend.Script(c.path).Reply(400, R"({"error_code":4001,"msg":"bad"})");
        EXPECT_EQ(Value(c.call(*team, member)), c.result);
        EXPECT_EQ(LinesOf(c.tag), std::vector<std::string>{c.line});
        EXPECT_EQ(team->name, "Merge") << "unchanged";
        ASSERT_EQ(backend.Calls(c.path).size(), 1u);
        const Json sent = backend.Calls(c.path)[0].body;
        // Not all actions send a target. The check has to come first, because reading a missing
        // key from a const JSON object is undefined.
        if (sent.contains("target_social_id")) {
            EXPECT_EQ(sent["target_social_id"], "s2");
        }
    }

    // Success: promote and demote say true.
    const TeamMember member = TeamMember::FromServerModel(Model::TeamMemberResponse::FromJson({{"social_id", "s2"}}));
    backend.Script("/team/promote_member").Reply(200, R"({"team_id":"t1"})");
    EXPECT_TRUE(Value(member.PromoteMemberAsync()));
}

// The member is destroyed before its task is awaited. Elsewhere in these tests members are plain
// locals, so the task cannot rely on a shared pointer to keep one alive and has to manage without
// the object.
TEST_F(TeamModelTest, AMemberDroppedWhilePromotingIsNotTouchedAgain) {
    auto member = std::make_shared<TeamMember>();
    member->id = "s2";
    backend.Script("/team/promote_member").Reply(200, R"({"team_id":"t1"})");
    const auto promoting = member->PromoteMemberAsync();
    member.reset();
    EXPECT_TRUE(Value(promoting));
    // The id still reaches the server although its member is gone by the time this is checked.
    EXPECT_EQ(backend.Calls("/team/promote_member").at(0).body["target_social_id"], "s2");
}

TEST_F(TeamModelTest, APlayersStatUpdateIsTheServicesTaskAsItIs) {
    backend.Script("/player/update_stat").Reply(400, R"({"error_code":4001,"msg":"bad"})");
    QuorvaneSocial::Model::Player player;
    const auto task = player.UpdateStatAsync("coins", StatOp::Incr, 5);
    ASSERT_TRUE(Await(task));
    ASSERT_TRUE(TeamFailure(task).has_value());
    // ErrorCode is the error_code from the reply's body, 4001, which is distinct from the HTTP
    // status of 400.
    EXPECT_EQ(TeamFailure(task)->ErrorCode(), 4001);
    const Json sent = backend.Calls("/player/update_stat").at(0).body;
    EXPECT_EQ(sent["stat_meta_id"], "coins");
    EXPECT_EQ(sent["op"], "incr");
    EXPECT_EQ(sent["val"], 5);
}
