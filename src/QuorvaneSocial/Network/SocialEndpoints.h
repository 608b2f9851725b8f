#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"

// The one list of social backend addresses that both endpoint tables are built from, so
// the production and development tables can never differ in anything but their hosts.
// Each entry is X(name, parent, path): the entry's value is its parent's value followed
// by path. The parents that are not entries themselves are the hosts: RestHost, ChatHost
// and WebHost.
#define QUORVANE_SOCIAL_ENDPOINTS(X)                                  \
    X(Api, RestHost, "/proxy/api/v1")                                 \
    X(PlayerApi, Api, "/player")                                      \
    X(PlayerEp, PlayerApi, "")                                        \
    X(PlayerUp, PlayerApi, "/save")                                   \
    X(GetPlayerWithSocialIDEp, PlayerApi, "/{socialId}/detail")       \
    X(LeaderboardEp, Api, "/leaderboard")                             \
    X(PlayerScoreEp, LeaderboardEp, "/{id}/score")                    \
    X(BoardEp, LeaderboardEp, "/get_board_ext")                       \
    X(EventGroupEp, LeaderboardEp, "/get_group")                      \
    X(UserEp, LeaderboardEp, "/get_user")                             \
    X(TournamentEp, Api, "/tournament")                               \
    X(TournamentsAll, TournamentEp, "/all")                           \
    X(TournamentsMine, TournamentEp, "/mine")                         \
    X(TournamentsResult, TournamentEp, "/result")                     \
    X(TournamentAddScoreEp, TournamentEp, "/score")                   \
    X(TournamentAddScoresEp, TournamentEp, "/scores")                 \
    X(TournamentInit, TournamentEp, "/init")                          \
    X(TournamentGetBoardEp, TournamentEp, "/get_board")               \
    X(TournamentJoinEp, TournamentEp, "/join")                        \
    X(TournamentClaimEp, TournamentEp, "/result/claim")               \
    X(TournamentRefreshEp, TournamentEp, "/refresh")                  \
    X(TournamentGetStatesEp, TournamentEp, "/states")                 \
    X(TournamentAddMatchEp, TournamentEp, "/add_match")               \
    X(TournamentListMatchesEp, TournamentEp, "/list_matches")         \
    X(HonorWallEp, Api, "/honorwall")                                 \
    X(HonorWallGrantEp, HonorWallEp, "/grant")                        \
    X(HealthCheckEp, RestHost, "")                                    \
    X(TeamEp, Api, "/team")                                           \
    X(GetTeamsEp, TeamEp, "/suggest")                                 \
    X(SearchTeamsEp, TeamEp, "/search")                               \
    X(GetTeamDetailEp, TeamEp, "/detail")                             \
    X(JoinTeamEp, TeamEp, "/join")                                    \
    X(CreateTeamEp, TeamEp, "/create")                                \
    X(UpdateTeamEp, TeamEp, "/update")                                \
    X(LeaveTeamEp, TeamEp, "/leave")                                  \
    X(PromoteTeamMemberEp, TeamEp, "/promote_member")                 \
    X(DemoteTeamMemberEp, TeamEp, "/demote_member")                   \
    X(KickTeamMemberEp, TeamEp, "/kick_member")                       \
    X(AcceptJoinEp, TeamEp, "/accept")                                \
    X(RejectJoinEp, TeamEp, "/reject")                                \
    X(JoinRequestsEp, TeamEp, "/join_requests")                       \
    X(PlayerJoinRequestsEp, TeamEp, "/player_join_requests")          \
    X(ChatEp, ChatHost, "/chat_server/api/v1")                        \
    X(IncrementStatEp, TeamEp, "/stat/increment")                     \
    X(UpdateTeamStatEp, TeamEp, "/update_stat")                       \
    X(UpdatePlayerStatEp, PlayerApi, "/update_stat")                  \
    X(TeamTopStatEp, TeamEp, "/top_stat")                             \
    X(PlayerTopStatEp, PlayerApi, "/top_stat")                        \
    X(GetInboxEp, Api, "/inbox/get")                                  \
    X(InboxReadEp, Api, "/inbox/mark_as_read")                        \
    X(TeamCoopEventEp, Api, "/team_coop_event")                       \
    X(TeamCoopEventIncrementEp, TeamCoopEventEp, "/increment")        \
    X(TeamCoopEventSetClaimedEp, TeamCoopEventEp, "/set_claimed")     \
    X(TeamCoopEventCheckRewardsEp, TeamCoopEventEp, "/check_rewards") \
    X(TeamWarEp, Api, "/team_war")                                    \
    X(TeamWarStateEp, TeamWarEp, "/state")                            \
    X(TeamWarRankingEp, TeamWarEp, "/ranking")                        \
    X(TeamWarPhaseRankingEp, TeamWarEp, "/phase_ranking")             \
    X(TeamWarAddScoreEp, TeamWarEp, "/add_score")                     \
    X(ReportURL, WebHost, "/social")

namespace QuorvaneSocial {

// The settings keys of one table's hosts (QuorvaneSettings, or the environment).
struct SocialHostKeys {
    const char* rest;
    const char* chat;
    const char* web;
};

// Every address of one environment, built once from its three hosts.
struct SocialEndpointTable {
    SocialHostKeys keys{};
    std::string RestHost;
    std::string ChatHost;
    std::string WebHost;
#define QUORVANE_SOCIAL_ENDPOINT_FIELD(name, parent, path) std::string name;
    QUORVANE_SOCIAL_ENDPOINTS(QUORVANE_SOCIAL_ENDPOINT_FIELD)
#undef QUORVANE_SOCIAL_ENDPOINT_FIELD

    // The hosts as the settings give them (a trailing "/" dropped, so that no address
    // has "//" in it), and every entry built from them.
    static SocialEndpointTable Build(SocialHostKeys keys);

    // A REST request is sent only when the table's REST host is set; otherwise its
    // error path hears RestHostMissingError(), which names the settings key.
    bool RestHostConfigured() const { return !RestHost.empty(); }
    std::string RestHostMissingError() const;
};

// The table of one environment as a class of static getters, one per entry, built at
// its first use from the hosts then in the settings and never changed afterwards.
// SocialConst and SocialConstDev are its two instances. Main thread only.
template <QuorvaneEnvironment Environment>
class SocialEndpointsOf {
public:
#define QUORVANE_SOCIAL_ENDPOINT_GETTER(name, parent, path) \
    static const std::string& name() { return Table().name; }
    QUORVANE_SOCIAL_ENDPOINTS(QUORVANE_SOCIAL_ENDPOINT_GETTER)
#undef QUORVANE_SOCIAL_ENDPOINT_GETTER

    static const SocialEndpointTable& Table();
    // Test only: the next use builds the table again from the settings then in force.
    static void ResetForTests();
};

extern template class SocialEndpointsOf<QuorvaneEnvironment::Production>;
extern template class SocialEndpointsOf<QuorvaneEnvironment::Development>;

// "{socialId}" replaced, everywhere in the entry, by the id escaped as one URL path
// segment (see platform/UrlEscape.h).
std::string WithSocialId(std::string entry, std::string_view socialId);
// "{id}" replaced, everywhere in the entry, by the id in decimal.
std::string WithId(std::string entry, std::int64_t id);

}  // namespace QuorvaneSocial
