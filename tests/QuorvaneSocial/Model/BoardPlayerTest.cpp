/*
 * Checks how a board entry is read from JSON, written back, filled from other records and cloned.
 * Most checks go through ToJson, and where the dump is compared as text, key order and null
 * handling count as well as values. Pointer comparisons then settle whether a team record is
 * shared or new, which equal JSON alone would not show.
 */
#include "QuorvaneSocial/Model/BoardPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Model/Player.h"

using QuorvaneSocial::Model::BoardPlayer;
using QuorvaneSocial::Model::Player;
using QuorvaneSocial::Model::TeamInfo;

TEST(BoardPlayer, ReadsAndWritesItsMembersInOrder) {
    const auto entry = ParseResponseData<BoardPlayer>(
        R"({"player_name":"Ada","country":"NL","social_id":"s1","profile_picture":null,"status":2,"badge":3,)"
        R"("score":77,"server_id":4,"team_info":{"team_id":"t1","team_name":null},"extra":1})");
    EXPECT_EQ(entry.playerName, "Ada");
    EXPECT_EQ(entry.profilePicture, std::nullopt);
    EXPECT_EQ(entry.score, 77);
    ASSERT_NE(entry.teamInfo, nullptr);
    EXPECT_EQ(entry.teamInfo->teamId, "t1");
    EXPECT_EQ(entry.teamInfo->teamName, "") << "a null text keeps the empty default";
    EXPECT_EQ(entry.ToJson().dump(),
              R"({"player_name":"Ada","country":"NL","social_id":"s1","profile_picture":null,"status":2,"badge":3,)"
              R"("score":77,"server_id":4,"team_info":{"team_id":"t1","team_name":""}})");
    EXPECT_TRUE(BoardPlayer().ToJson()["team_info"].is_null());
}

TEST(BoardPlayer, GetTeamInfoNeverGivesNoneAndKeepsNothing) {
    BoardPlayer entry;
    const std::shared_ptr<TeamInfo> made = entry.GetTeamInfo();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->teamId, "");
    EXPECT_EQ(made->teamName, "");
    EXPECT_EQ(entry.teamInfo, nullptr) << "the new one is not stored";
    // The first result is still held in made, so its address cannot be reused and a different
    // pointer proves that a second object was created.
    EXPECT_NE(entry.GetTeamInfo(), made);

    entry.teamInfo = std::make_shared<TeamInfo>();
    EXPECT_EQ(entry.GetTeamInfo(), entry.teamInfo);
}

TEST(BoardPlayer, FillBaseDataCopiesTheSummaryAndCloneTheScoreToo) {
    Player player;
    player.playerName = "Ada";
    player.country = "NL";
    player.socialId = "s1";
    player.content = "not on a board";
    player.status = 2;
    player.badge = 3;
    player.level = 40;
    player.serverId = 4;

    BoardPlayer entry;
    entry.score = 9;
    entry.teamInfo = std::make_shared<TeamInfo>(TeamInfo{"t1", "Team"});
    const auto keptTeam = entry.teamInfo;
    entry.FillBaseData(player);
    // The absent picture comes out as "" and not null, the player's content and level have no
    // place in the entry, and the score of 9 and the team stay as they were.
    EXPECT_EQ(entry.ToJson().dump(),
              R"({"player_name":"Ada","country":"NL","social_id":"s1","profile_picture":"","status":2,"badge":3,)"
              R"("score":9,"server_id":4,"team_info":{"team_id":"t1","team_name":"Team"}})");
    EXPECT_EQ(entry.teamInfo, keptTeam);

    BoardPlayer other;
    other.score = 1;
    // Given another entry instead of a Player, the call takes over the team pointer too, yet other
    // keeps its score of 1 and does not get the 9.
    other.FillBaseData(entry);
    EXPECT_EQ(other.score, 1) << "the score stays";
    EXPECT_EQ(other.teamInfo, entry.teamInfo) << "the team info is shared";
    EXPECT_EQ(other.socialId, "s1");

    const BoardPlayer clone = entry.Clone();
    EXPECT_EQ(clone.ToJson(), entry.ToJson());
    EXPECT_EQ(clone.teamInfo, entry.teamInfo);

    // A clone is not exact in this one case: an absent picture becomes an empty one.
    entry.profilePicture = std::nullopt;
    EXPECT_EQ(entry.Clone().profilePicture, "");
}
