/*
 * Drives the team API client against a fake social backend, once through a team's whole life and
 * once with malformed requests. The first test is one long sequence: every step builds on the
 * backend state left by the steps before it, so the order of calls and the user set for each call
 * matter. The second test goes below the typed client and posts raw bodies, because the client's
 * own parameters could not carry most of those shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneSocial/Team/TeamApi.h"
#include "QuorvaneSocial/Team/TeamApiFixture.h"

using namespace QuorvaneSocial::Team;
using socialtest::TeamApiTest;
using testsupport::FakeSocialBackend;

namespace {

// Adds three helpers to the shared API fixture. The sender is a field of the core object, so As
// stays in force until the next As; a step inserted between two others inherits whichever user was
// set last.
class TeamFlowTest : public TeamApiTest {
protected:
    // Who sends the next requests.
    void As(const std::string& userId) { core->userId = userId; }

    // Flattens a team to one "id:role" string per member, in the order of the reply, so that one
    // comparison covers membership, role and order. "s1:3" is member s1 with role 3; a member
    // without a social id shows as "?" instead of failing the test here.
    std::vector<std::string> Members(const Model::Response::TeamResponse& team) {
        std::vector<std::string> members;
        for (const auto& m : team.TeamMembers) members.push_back(m.SocialId.value_or("?") + ":" + std::to_string(m.Role));
        return members;
    }

    // A raw signed POST of a body to an API path: its status.
    long Post(const std::string& apiPath, const nlohmann::json& body) {
        // Stays -1 if neither callback runs, which matches no expected HTTP status. Both the typed
        // response callback and the raw request callback write it, so the status is caught
        // whichever way the manager reports the outcome.
        long status = -1;
        GenericNetworkManager<nlohmann::json> manager;
        // The callbacks capture the local status by reference, so the request has to be run to its
        // end before Post returns.
        EXPECT_TRUE(Run(manager.PostWithResponseSocial(
            backend.Host() + FakeSocialBackend::ApiBase + apiPath, body.dump(),
            [&](GenericResponse<nlohmann::json> r) { status = static_cast<long>(r.responseCode); }, {}, 0, false,
            [&](const platform::WebRequest& r) { status = r.responseCode(); })));
        return status;
    }
};

}  // namespace

// Roles seen here are 1 for a member, 2 for a co-leader and 3 for the leader; a request that still
// waits has role 0.
TEST_F(TeamFlowTest, ATeamIsMadeFilledManagedAndLeftAndPlaysItsEventAndWar) {
    // s1 founds a closed team; s2 finds it and asks in.
    As("user-1");
    const auto created = Value(api.CreateTeamAsync("Merge Masters", "fast cars", 10, 0, 1, 4));
    ASSERT_NE(created, nullptr);
    const std::string teamId = created->TeamId.value_or("");
    EXPECT_EQ(teamId, "t1");
    EXPECT_EQ(Members(*created), std::vector<std::string>{"s1:3"});
    EXPECT_EQ(created->TeamType, 1);

    As("user-2");
    const auto found = Value(api.ListTeamsAsync("Merge"));
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0]->TeamId, teamId);
    const auto asked = Value(api.JoinTeamAsync(teamId));
    EXPECT_EQ(Members(*asked), std::vector<std::string>{"s1:3"}) << "a closed team takes a request, not a member";
    const auto mine = Value(api.GetPlayerJoinRequestsAsync());
    ASSERT_EQ(mine->size(), 1u);
    EXPECT_EQ((*mine)[0]->TeamId, teamId);

    // s1 lets s2 in; s3 comes in by the backend's own hand.
    As("user-1");
    const auto waiting = Value(api.GetJoinRequestsAsync());
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ((*waiting)[0]->SocialId, "s2");
    EXPECT_EQ((*waiting)[0]->Role, 0);
    Done(api.AcceptJoinRequestAsync("s2"));
    // Edits the backend's records directly, skipping the join request. PlayerOf comes first so
    // that user-3 exists as a player before s3 is listed as a member.
    backend.WithState([&](FakeSocialBackend::State& state) {
        state.PlayerOf("user-3");
        state.teams.at(teamId).members.push_back({"s3", 1});
    });
    EXPECT_EQ(Members(*Value(api.GetTeamAsync(teamId))), (std::vector<std::string>{"s1:3", "s2:1", "s3:1"}));

    // A member manages nothing.
    As("user-2");
    // The task is kept instead of being unwrapped by Value, since a failure is expected and has to
    // be read from the finished task. The request comes from s2, who still has role 1 here.
    const auto refused = api.KickMemberAsync("s3");
    ASSERT_TRUE(Await(refused));
    const auto failure = TeamFailure(refused);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->HttpStatus(), 403);
    EXPECT_EQ(failure->ErrorCode(), 403);
    EXPECT_STREQ(failure->what(), "only a leader or co-leader may do that");

    As("user-1");
    EXPECT_EQ(Members(*Value(api.PromoteMemberAsync("s2"))), (std::vector<std::string>{"s1:3", "s2:2", "s3:1"}));
    EXPECT_EQ(Members(*Value(api.KickMemberAsync("s3"))), (std::vector<std::string>{"s1:3", "s2:2"}));

    // The cooperative event: a reward is there to take once the team's total reaches its goal.
    backend.WithState([](FakeSocialBackend::State& state) {
        // Each reward is a pair of its id and the team total it needs: reward 1 at 300, reward 2
        // at 1000. The scores added below are 150 by s1 and 200 by s2, so the total of 350 reaches
        // the first goal and not the second.
        FakeSocialBackend::CoopEvent event;
        event.name = "Harvest";
        event.scheduleId = 11;
        event.rewards = {{1, 300}, {2, 1000}};
        state.coopEvents[5] = event;
    });
    EXPECT_EQ(Value(api.CheckTeamCoopEventRewardsAsync()), nullptr) << "nothing reached yet";
    Done(api.IncrementTeamCoopEventAsync(5, 150));
    As("user-2");
    Done(api.IncrementTeamCoopEventAsync(5, 200));
    As("user-1");
    const auto ready = Value(api.CheckTeamCoopEventRewardsAsync());
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->Id, 5);
    EXPECT_EQ(ready->TotalScore, 350);
    // The arguments are event 5, reward 1 and schedule 11, the scheduleId set on the event above.
    Done(api.SetTeamCoopEventClaimedAsync(5, 1, 11));
    // Two refusals share status 409 and differ only in the message: reward 1 was claimed just
    // above, and reward 2 needs 1000 while the team has 350.
    for (const auto& [rewardId, why] : {std::pair{1, "the reward is claimed already"}, {2, "the goal is not reached"}}) {
        const auto again = api.SetTeamCoopEventClaimedAsync(5, rewardId, 11);
        ASSERT_TRUE(Await(again));
        ASSERT_TRUE(TeamFailure(again).has_value()) << rewardId;
        EXPECT_EQ(TeamFailure(again)->HttpStatus(), 409);
        EXPECT_STREQ(TeamFailure(again)->what(), why);
    }
    const auto event = Value(api.GetTeamCoopEventAsync(5));
    ASSERT_EQ(event->Rewards.size(), 2u);
    EXPECT_TRUE(event->Rewards[0].Claimed);
    EXPECT_FALSE(event->Rewards[1].Claimed);
    ASSERT_EQ(event->Members.size(), 2u);
    // Scores are kept per member beside the total: the second member, s2, holds the 200 added as
    // user-2.
    EXPECT_EQ(event->Members[1].Score, 200);
    EXPECT_EQ(Value(api.CheckTeamCoopEventRewardsAsync()), nullptr) << "taken";

    // The war against t9.
    backend.WithState([&](FakeSocialBackend::State& state) {
        // user-9 is the fourth user to appear in this test and is entered as s4, so the social id
        // does not follow the number in the user name.
        state.PlayerOf("user-9");
        state.teams["t9"].name = "Rivals";
        state.teams["t9"].members = {{"s4", 3}};
        FakeSocialBackend::War war;
        war.teams = {teamId, "t9"};
        war.phase1StartDate = "2030-05-01T10:00:00Z";
        // The end is written with an offset on purpose: 10:00 at +02:00 is 08:00 UTC, the same
        // instant as the end of phase 2. The check on EndDateUtc below holds only if the offset is
        // applied in parsing.
        war.endDate = "2030-05-03T10:00:00+02:00";
        war.phaseEndsAt = {"2030-05-02T10:00:00Z", "2030-05-03T08:00:00Z"};
        // Scores are keyed by phase, then team, then member, so this gives the enemy 70 points in
        // phase 1 before either side of the test's own team scores.
        war.scores[1]["t9"]["s4"] = 70;
        state.wars["w1"] = war;
    });
    Done(api.AddWarScoreAsync("w1", 40, 1));
    As("user-2");
    Done(api.AddWarScoreAsync("w1", 60, 1));
    const auto war = Value(api.GetWarStateAsync("w1"));
    ASSERT_NE(war->State, nullptr);
    EXPECT_EQ(war->State->MyTeamId, teamId);
    EXPECT_EQ(war->State->EnemyTeamId, "t9");
    EXPECT_FALSE(war->State->IsFinished());
    EXPECT_EQ(war->State->EndDateUtc(), War::Model::WarState::ParseUtc("2030-05-03T08:00:00Z"));
    ASSERT_EQ(war->State->Phases.size(), 2u);
    // Phase numbers start at 1 and the list at 0, so Phases[0] is phase 1. Its score is 40 from s1
    // plus 60 from s2, and s2 is the MVP with the larger share.
    EXPECT_EQ(war->State->Phases[0].Mine->PhaseScore, 100);
    EXPECT_EQ(war->State->Phases[0].Mine->MvpSocialId, "s2");
    EXPECT_EQ(war->State->Phases[0].Enemy->PhaseScore, 70);
    // Without a team id the board spans both teams, highest score first: s4 with 70, s2 with 60,
    // s1 with 40. Naming the team in the phase ranking below leaves the two members of t1.
    const auto ranking = Value(api.GetWarRankingAsync("w1", std::nullopt));
    ASSERT_EQ(ranking->Ranking->Board.size(), 3u);
    EXPECT_EQ(ranking->Ranking->Board[0].SocialId, "s4");
    EXPECT_EQ(ranking->Ranking->Board[2].SocialId, "s1");
    EXPECT_EQ(Value(api.GetWarPhaseRankingAsync("w1", 1, teamId))->Ranking->Board.size(), 2u);

    // The leader leaves: the co-leader leads.
    As("user-1");
    // s3 was kicked earlier, so s2 is the only one left and moves from role 2 to role 3.
    EXPECT_EQ(Members(*Value(api.LeaveTeamAsync())), std::vector<std::string>{"s2:3"});
    EXPECT_EQ(Value(api.GetPlayerAsync())->team, nullptr);
    As("user-2");
    const auto player = Value(api.GetPlayerAsync());
    ASSERT_NE(player->team, nullptr);
    EXPECT_EQ(player->team->TeamId, teamId);
    // The war was given two phase ends, so 2 is its last phase number.
    const auto over = api.AddWarScoreAsync("w1", 1, 3);
    ASSERT_TRUE(Await(over));
    EXPECT_EQ(TeamFailure(over)->HttpStatus(), 404) << "there is no phase 3";
}

// Each body departs from what its route accepts, for example by a number for an id, a missing key,
// a string for a capacity, a fractional score or an unlisted op. The expected answer is 400 before
// any question of whether the team or war exists.
TEST_F(TeamFlowTest, TheTeamRoutesRefuseABodyOfTheWrongShape) {
    struct Case {
        const char* path;
        nlohmann::json body;
    };
    const nlohmann::json base = {{"request_id", 1}, {"user_id", "user-1"}};
    const auto with = [&](nlohmann::json extra) {
        // Works on a copy, so one case's extra keys do not leak into base or into the next case.
        nlohmann::json body = base;
        body.update(extra);
        return body;
    };
    for (const Case& c : {Case{"/team/join", with({{"team_id", 5}})},
                          Case{"/team/join", base},
                          Case{"/team/create", with({{"badge", 1}, {"capacity", "10"}, {"name", "x"},
                                                     {"required_level", 0}, {"team_type", 0}, {"description", nullptr}})},
                          Case{"/team_coop_event/increment", with({{"coop_event_id", 5}, {"score", 1.5}})},
                          Case{"/team/update_stat", with({{"stat_meta_id", "w"}, {"op", "double"}, {"val", 1}})},
                          Case{"/team_war/ranking", with({{"team_war_id", "w1"}, {"team_id", 7}})},
                          Case{"/team/leave", {{"user_id", "user-1"}}}}) {
        EXPECT_EQ(Post(c.path, c.body), 400) << c.path << " " << c.body.dump();
    }
    // The control for the cases above: the same route and user, now with request_id, passes the
    // shape check and fails on the state instead. It shows that the 400 for /team/leave came from
    // the missing key.
    EXPECT_EQ(Post("/team/leave", base), 404) << "well formed, and not in a team";
}
