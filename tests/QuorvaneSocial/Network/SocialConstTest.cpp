/*
 * Checks the production and development endpoint tables and the helpers that put ids into their
 * paths. A list pairs each getter with the kind of host and the path it should give, and one loop
 * compares both tables with it. The tables are built from the settings on first use and then kept,
 * so settings must be loaded before any getter is called and a reset is needed to see later
 * changes. The last test sends awkward ids through a fake server to prove that encoding and
 * decoding agree.
 */
#include "QuorvaneSocial/Network/SocialConst.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/SocialTestFixture.h"

using QuorvaneSocial::SocialConst;
using QuorvaneSocial::SocialConstDev;
using QuorvaneSocial::WithId;
using QuorvaneSocial::WithSocialId;

namespace {

// The values index the host arrays in the test below, so their order must match: Rest is 0, Chat
// is 1 and Web is 2.
enum class Host { Rest, Chat, Web };

// The getters are stored as function pointers and not as their results. The list is built before
// any test runs, and calling them then would build the tables before the settings are loaded.
struct Entry {
    const char* name;
    const std::string& (*production)();
    const std::string& (*development)();
    Host host;
    const char* path;
};

// Takes the name once for the label and for both getters, so a row cannot pair the production
// getter of one endpoint with the development getter of another.
#define ENTRY(name, host, path) Entry{#name, &SocialConst::name, &SocialConstDev::name, Host::host, path}

const std::vector<Entry> kEntries = {
    ENTRY(Api, Rest, "/proxy/api/v1"),
    ENTRY(PlayerApi, Rest, "/proxy/api/v1/player"),
    ENTRY(PlayerEp, Rest, "/proxy/api/v1/player"),
    ENTRY(PlayerUp, Rest, "/proxy/api/v1/player/save"),
    ENTRY(GetPlayerWithSocialIDEp, Rest, "/proxy/api/v1/player/{socialId}/detail"),
    ENTRY(LeaderboardEp, Rest, "/proxy/api/v1/leaderboard"),
    ENTRY(PlayerScoreEp, Rest, "/proxy/api/v1/leaderboard/{id}/score"),
    ENTRY(BoardEp, Rest, "/proxy/api/v1/leaderboard/get_board_ext"),
    ENTRY(EventGroupEp, Rest, "/proxy/api/v1/leaderboard/get_group"),
    ENTRY(UserEp, Rest, "/proxy/api/v1/leaderboard/get_user"),
    ENTRY(TournamentEp, Rest, "/proxy/api/v1/tournament"),
    ENTRY(TournamentsAll, Rest, "/proxy/api/v1/tournament/all"),
    ENTRY(TournamentsMine, Rest, "/proxy/api/v1/tournament/mine"),
    ENTRY(TournamentsResult, Rest, "/proxy/api/v1/tournament/result"),
    ENTRY(TournamentAddScoreEp, Rest, "/proxy/api/v1/tournament/score"),
    ENTRY(TournamentAddScoresEp, Rest, "/proxy/api/v1/tournament/scores"),
    ENTRY(TournamentInit, Rest, "/proxy/api/v1/tournament/init"),
    ENTRY(TournamentGetBoardEp, Rest, "/proxy/api/v1/tournament/get_board"),
    ENTRY(TournamentJoinEp, Rest, "/proxy/api/v1/tournament/join"),
    ENTRY(TournamentClaimEp, Rest, "/proxy/api/v1/tournament/result/claim"),
    ENTRY(TournamentRefreshEp, Rest, "/proxy/api/v1/tournament/refresh"),
    ENTRY(TournamentGetStatesEp, Rest, "/proxy/api/v1/tournament/states"),
    ENTRY(TournamentAddMatchEp, Rest, "/proxy/api/v1/tournament/add_match"),
    ENTRY(TournamentListMatchesEp, Rest, "/proxy/api/v1/tournament/list_matches"),
    ENTRY(HonorWallEp, Rest, "/proxy/api/v1/honorwall"),
    ENTRY(HonorWallGrantEp, Rest, "/proxy/api/v1/honorwall/grant"),
    ENTRY(HealthCheckEp, Rest, ""),
    ENTRY(TeamEp, Rest, "/proxy/api/v1/team"),
    ENTRY(GetTeamsEp, Rest, "/proxy/api/v1/team/suggest"),
    ENTRY(SearchTeamsEp, Rest, "/proxy/api/v1/team/search"),
    ENTRY(GetTeamDetailEp, Rest, "/proxy/api/v1/team/detail"),
    ENTRY(JoinTeamEp, Rest, "/proxy/api/v1/team/join"),
    ENTRY(CreateTeamEp, Rest, "/proxy/api/v1/team/create"),
    ENTRY(UpdateTeamEp, Rest, "/proxy/api/v1/team/update"),
    ENTRY(LeaveTeamEp, Rest, "/proxy/api/v1/team/leave"),
    ENTRY(PromoteTeamMemberEp, Rest, "/proxy/api/v1/team/promote_member"),
    ENTRY(DemoteTeamMemberEp, Rest, "/proxy/api/v1/team/demote_member"),
    ENTRY(KickTeamMemberEp, Rest, "/proxy/api/v1/team/kick_member"),
    ENTRY(AcceptJoinEp, Rest, "/proxy/api/v1/team/accept"),
    ENTRY(RejectJoinEp, Rest, "/proxy/api/v1/team/reject"),
    ENTRY(JoinRequestsEp, Rest, "/proxy/api/v1/team/join_requests"),
    ENTRY(PlayerJoinRequestsEp, Rest, "/proxy/api/v1/team/player_join_requests"),
    ENTRY(ChatEp, Chat, "/chat_server/api/v1"),
    ENTRY(IncrementStatEp, Rest, "/proxy/api/v1/team/stat/increment"),
    ENTRY(UpdateTeamStatEp, Rest, "/proxy/api/v1/team/update_stat"),
    ENTRY(UpdatePlayerStatEp, Rest, "/proxy/api/v1/player/update_stat"),
    ENTRY(TeamTopStatEp, Rest, "/proxy/api/v1/team/top_stat"),
    ENTRY(PlayerTopStatEp, Rest, "/proxy/api/v1/player/top_stat"),
    ENTRY(GetInboxEp, Rest, "/proxy/api/v1/inbox/get"),
    ENTRY(InboxReadEp, Rest, "/proxy/api/v1/inbox/mark_as_read"),
    ENTRY(TeamCoopEventEp, Rest, "/proxy/api/v1/team_coop_event"),
    ENTRY(TeamCoopEventIncrementEp, Rest, "/proxy/api/v1/team_coop_event/increment"),
    ENTRY(TeamCoopEventSetClaimedEp, Rest, "/proxy/api/v1/team_coop_event/set_claimed"),
    ENTRY(TeamCoopEventCheckRewardsEp, Rest, "/proxy/api/v1/team_coop_event/check_rewards"),
    ENTRY(TeamWarEp, Rest, "/proxy/api/v1/team_war"),
    ENTRY(TeamWarStateEp, Rest, "/proxy/api/v1/team_war/state"),
    ENTRY(TeamWarRankingEp, Rest, "/proxy/api/v1/team_war/ranking"),
    ENTRY(TeamWarPhaseRankingEp, Rest, "/proxy/api/v1/team_war/phase_ranking"),
    ENTRY(TeamWarAddScoreEp, Rest, "/proxy/api/v1/team_war/add_score"),
    ENTRY(ReportURL, Web, "/social"),
};

#undef ENTRY

const char* kHosts = R"({
    "social_rest_host": "https://rest.example.test", "social_chat_host": "wss://chat.example.test",
    "social_web_host": "https://web.example.test/",
    "social_rest_host_dev": "https://rest.dev.test", "social_chat_host_dev": "wss://chat.dev.test",
    "social_web_host_dev": "https://web.dev.test"})";

}  // namespace

TEST(SocialConst, EveryEntryIsItsTablesHostAndItsPath) {
    // Clears what earlier tests left behind, so that the tables are built from the hosts loaded on
    // the next line.
    testsupport::ScopedSdkReset reset;
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(kHosts));
    // Adding or removing a row above means changing this number as well.
    ASSERT_EQ(kEntries.size(), 60u);
    for (const Entry& e : kEntries) {
        const char* production[] = {"https://rest.example.test", "wss://chat.example.test", "https://web.example.test"};
        const char* development[] = {"https://rest.dev.test", "wss://chat.dev.test", "https://web.dev.test"};
        const auto host = static_cast<std::size_t>(e.host);
        EXPECT_EQ(e.production(), std::string(production[host]) + e.path) << e.name;
        EXPECT_EQ(e.development(), std::string(development[host]) + e.path) << e.name;
    }
    EXPECT_EQ(SocialConst::PlayerEp(), SocialConst::PlayerApi());
    // The path of this entry is empty, so the result is the bare host without a trailing slash.
    EXPECT_EQ(SocialConst::HealthCheckEp(), "https://rest.example.test");
    // Built once: the settings changing later leaves the table as it was.
    ASSERT_TRUE(QuorvaneSettings::LoadFromText(R"({"social_rest_host": "https://other.test"})"));
    EXPECT_EQ(SocialConst::Api(), "https://rest.example.test/proxy/api/v1");
    // Dropping the built table makes the next getter call read the current settings, which now
    // name the other host.
    SocialConst::ResetForTests();
    EXPECT_EQ(SocialConst::Api(), "https://other.test/proxy/api/v1");
}

TEST(SocialConst, PlaceholdersAreReplacedEverywhere) {
    EXPECT_EQ(WithId("h/leaderboard/{id}/score", 42), "h/leaderboard/42/score");
    // The id is signed, and the minus sign goes into the path unchanged.
    EXPECT_EQ(WithId("h/leaderboard/{id}/score", -7), "h/leaderboard/-7/score");
    EXPECT_EQ(WithId("{id}/{id}", 1), "1/1");
    EXPECT_EQ(WithSocialId("p/{socialId}/detail/{socialId}", "a b"), "p/a%20b/detail/a%20b");
    // The braces of the inserted id are encoded as %7B and %7D, so an id that looks like the
    // placeholder is not replaced again.
    EXPECT_EQ(WithSocialId("p/{socialId}/detail", "{socialId}"), "p/%7BsocialId%7D/detail") << "no second pass";
}

using SocialIdPathTest = socialtest::SocialTest;

TEST_F(SocialIdPathTest, AnySocialIdReachesTheServerAsOneSegment) {
    using PlayerPtr = std::shared_ptr<QuorvaneSocial::Model::Player>;
    struct Ops : QuorvaneSocial::GenericResponseOps {
        using GenericResponseOps::DumpBody;
        using GenericResponseOps::PostSocial;
    };
    // Most of these would damage a path if inserted raw: a slash splits the segment, ? and # end
    // the path, and dot segments may be collapsed by URL handling. "%2E" shows that a percent sign
    // is itself encoded, since otherwise it would decode to a dot. "s1" is the plain case.
    const std::vector<std::string> ids = {"a/b?c", "\xC3\xA9", " ", ".", "..", "x#y", "%2E", "s1"};
    // The players are stored under their raw ids, so a lookup succeeds only if the server decodes
    // the segment back to exactly the same bytes.
    backend.WithState([&](testsupport::FakeSocialBackend::State& state) {
        for (const std::string& id : ids) state.players[id] = {"someone", {{"social_id", id}}};
    });
    const auto& table = SocialConst::Table();
    for (const std::string& id : ids) {
        // Declared inside the loop so that the answer for one id cannot stand in for a missing
        // answer to the next. No error callback is given; a failed request leaves this null and
        // the check below names the id.
        PlayerPtr got;
        const std::string url = WithSocialId(table.GetPlayerWithSocialIDEp, id);
        ASSERT_TRUE(Run(Ops::PostSocial<PlayerPtr>(table, url, Ops::DumpBody(QuorvaneSocial::Model::PlayerRequest().ToJson()),
                                                   [&](GenericResponse<PlayerPtr> r) { got = r.data; }, {})));
        ASSERT_NE(got, nullptr) << id;
        EXPECT_EQ(got->socialId, id);
    }
    std::size_t detailCalls = 0;
    for (const auto& request : backend.Server().Requests()) {
        const std::string path = request.Path();
        // This must stop the test on a mismatch, because the substr below starts at 21 and would
        // throw on a shorter path.
        ASSERT_EQ(path.rfind("/proxy/api/v1/player/", 0), 0u) << path;
        // The prefix is 21 characters long and "/detail" is 7, so what remains is the id. For "s1"
        // the path has 30 characters and 30 - 21 - 7 leaves 2.
        const std::string segment = path.substr(21, path.size() - 21 - 7);
        EXPECT_EQ(path.substr(path.size() - 7), "/detail") << path;
        EXPECT_EQ(segment.find('/'), std::string::npos) << path;
        ++detailCalls;
    }
    // One request per id also rules out repeated or additional calls.
    EXPECT_EQ(detailCalls, ids.size());
}
