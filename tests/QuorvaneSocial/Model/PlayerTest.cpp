/*
 * Checks that a player record and everything nested in it, from stats to team, members and
 * objectives, survives reading, writing and copying. One large JSON text feeds the reading,
 * round-trip and clone tests, so a change to it affects all three. Malformed or absent fields are
 * expected to fall back to defaults without failing the whole read. The last test covers the small
 * error record that carries a code and a message.
 */
#include "QuorvaneSocial/Model/Player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Tournament/Model/TournamentErrorResponse.h"

using QuorvaneSocial::Model::Player;

namespace {

// The odd parts are deliberate: a level too large for 32 bits, an unknown key, a bare 17 among the
// stats, and a second member with almost no fields. Tests below rely on each of them.
const char* kFullPlayer = R"({
  "player_name": "Ada", "country": "NL", "social_id": "s1", "profile_picture": "p7", "content": "hi",
  "status": 2, "badge": 3, "level": 9000000000, "server_id": 4, "unknown": {"ignored": true},
  "stats": [{"name": "wins", "stat_meta_id": "m1", "schedule_id": 5, "value": 6}, 17],
  "team": {
    "badge": 1, "capacity": 50, "description": "d", "name": "Team A", "required_level": 3, "server_id": 4,
    "size": 2, "team_id": "t1", "team_type": 1, "online_count": 1, "country": "DE",
    "team_stat": {"previous_stats": [], "current_stats": [
        {"id": "o1", "name": "n", "description": "dd", "value": 5, "goal": 10, "end_date": 1700000000000}]},
    "team_members": [
      {"helps": 1, "role": 3, "score": 10, "score_2": 11, "social_id": "s1", "team_id": "t1", "status": 1,
       "player_info": {"player_name": "Ada", "profile_picture": "p7", "status": 2, "badge": 3, "country": "NL",
                       "level": 12, "is_online": true, "last_seen": 99},
       "stats": [{"name": "helps", "stat_meta_id": "m2", "schedule_id": 0, "value": 1}]},
      {"social_id": "s2", "player_info": null}]}})";

}  // namespace

TEST(Player, ReadsEveryRecordInsideIt) {
    const Player player = ParseResponseData<Player>(kFullPlayer);
    EXPECT_EQ(player.playerName, "Ada");
    EXPECT_EQ(player.country, "NL");
    EXPECT_EQ(player.socialId, "s1");
    EXPECT_EQ(player.profilePicture, "p7");
    EXPECT_EQ(player.content, "hi");
    EXPECT_EQ(player.status, 2);
    EXPECT_EQ(player.badge, 3);
    EXPECT_EQ(player.level, 9000000000);
    EXPECT_EQ(player.serverId, 4);
    ASSERT_NE(player.stats, nullptr);
    // The array holds two elements, but the 17 is dropped without leaving an empty slot, so the
    // size is 1. The assertion also guards the indexing that follows.
    ASSERT_EQ(player.stats->size(), 1u) << "entries that are not records are passed over";
    EXPECT_EQ((*player.stats)[0].StatMetaId, "m1");
    EXPECT_EQ((*player.stats)[0].ScheduleId, 5);
    EXPECT_EQ((*player.stats)[0].Value, 6);

    ASSERT_NE(player.team, nullptr);
    const auto& team = *player.team;
    EXPECT_EQ(team.Name, "Team A");
    EXPECT_EQ(team.Capacity, 50);
    EXPECT_EQ(team.RequiredLevel, 3);
    EXPECT_EQ(team.TeamType, 1);
    EXPECT_EQ(team.OnlineCount, 1);
    EXPECT_EQ(team.Country, "DE");
    ASSERT_NE(team.TeamStat, nullptr);
    EXPECT_TRUE(team.TeamStat->PreviousObjectives.empty());
    ASSERT_EQ(team.TeamStat->CurrentObjectives.size(), 1u);
    EXPECT_EQ(team.TeamStat->CurrentObjectives[0].Goal, 10);
    // Like the player's level, this value needs a 64-bit field; 1700000000000 would not fit in 32
    // bits.
    EXPECT_EQ(team.TeamStat->CurrentObjectives[0].EndDate, 1700000000000);
    ASSERT_EQ(team.TeamMembers.size(), 2u);
    const auto& leader = team.TeamMembers[0];
    EXPECT_EQ(leader.Role, 3);
    EXPECT_EQ(leader.Score2, 11);
    ASSERT_NE(leader.PlayerInfo, nullptr);
    EXPECT_TRUE(leader.PlayerInfo->IsOnline);
    EXPECT_EQ(leader.PlayerInfo->Level, 12);
    EXPECT_EQ(leader.PlayerInfo->LastSeen, 99);
    ASSERT_EQ(leader.Stats.size(), 1u);
    EXPECT_EQ(leader.Stats[0].Name, "helps");
    // A null player_info gives a null pointer and not an empty record, so users of a member must
    // check it before reading through it.
    EXPECT_EQ(team.TeamMembers[1].PlayerInfo, nullptr);
    EXPECT_EQ(team.TeamMembers[1].SocialId, "s2");
}

TEST(Player, ReadsLenientlyAndWritesWhatIsAbsentAsNull) {
    // Each field here has the wrong type or is null. Text in a number field gives 0, the fraction
    // 1.5 gives 0 and is not cut to 1, and an array in place of the team gives no team. The number
    // 42 in a text field is kept, as "42".
    const Player odd = ParseResponseData<Player>(
        R"({"player_name": null, "status": "high", "level": 1.5, "team": [1], "stats": null, "social_id": 42})");
    EXPECT_EQ(odd.playerName, std::nullopt);
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.level, 0);
    EXPECT_EQ(odd.team, nullptr);
    EXPECT_EQ(odd.stats, nullptr);
    EXPECT_EQ(odd.socialId, "42");

    const nlohmann::ordered_json fresh = Player().ToJson();
    EXPECT_EQ(fresh.dump(),
              R"({"player_name":null,"country":null,"social_id":null,"profile_picture":null,"content":null,)"
              R"("status":0,"badge":0,"level":0,"server_id":0,"team":null,"stats":null})");

    // What is written reads back the same, down to the members of the team.
    const Player full = ParseResponseData<Player>(kFullPlayer);
    const nlohmann::ordered_json written = full.ToJson();
    // The text is parsed into plain nlohmann::json, which sorts its keys, so the round trip also
    // shows that reading does not depend on key order and that writing restores it.
    EXPECT_EQ(Player::FromJson(nlohmann::json::parse(written.dump())).ToJson(), written);
    EXPECT_TRUE(written["team"]["team_members"][1]["player_info"].is_null());
    // A member without stats writes an empty array, whereas a player without stats writes null, as
    // the fresh player above does.
    EXPECT_EQ(written["team"]["team_members"][1]["stats"], nlohmann::ordered_json::array());
    EXPECT_FALSE(written.contains("unknown"));
}

TEST(Player, GetStatValueGivesTheFirstExactMatchAndZeroOtherwise) {
    Player player;
    EXPECT_EQ(player.GetStatValue("m1"), 0) << "no stats";
    player.stats = std::make_shared<std::vector<QuorvaneSocial::Team::Model::MemberStat>>();
    // The first pair spells out the type, and the braced ones after it are converted to it. The
    // list holds an absent id, an empty id and a repeated "m1", so that the lookups below have
    // something wrong to find.
    for (const auto& [id, value] : {std::pair<std::optional<std::string>, std::int64_t>{std::nullopt, 1},
                                    {"", 2}, {"m1", 3}, {"m1", 4}, {"M2", 5}}) {
        QuorvaneSocial::Team::Model::MemberStat stat;
        stat.StatMetaId = id;
        stat.Value = value;
        player.stats->push_back(stat);
    }
    // "m1" gives 3 from the earlier duplicate, not 4. "m2" misses "M2" because case counts, and
    // "m" misses because a prefix is no match. An empty or absent id gives 0 even though stats
    // with such ids hold 2 and 1.
    const struct {
        std::optional<std::string> id;
        std::int64_t expected;
    } cases[] = {{"m1", 3}, {"M2", 5}, {"m2", 0}, {"m", 0}, {"", 0}, {std::nullopt, 0}};
    for (const auto& c : cases) EXPECT_EQ(player.GetStatValue(c.id), c.expected) << c.id.value_or("<absent>");
}

TEST(Player, CloneIsShallowAndFillsAnAbsentPictureWithEmpty) {
    Player original = ParseResponseData<Player>(kFullPlayer);
    Player copy = original.Clone();
    // This equality holds only because the source has a picture; with none, the original would
    // write null and the copy "".
    EXPECT_EQ(copy.ToJson(), original.ToJson());
    EXPECT_EQ(copy.team, original.team) << "the same team object";
    EXPECT_EQ(copy.stats, original.stats) << "the same list";
    // Plain fields belong to each copy, so these writes must not show in the original. A change
    // made inside the shared team or stats would show in both.
    copy.playerName = "Bob";
    copy.level = 1;
    EXPECT_EQ(original.playerName, "Ada");
    EXPECT_EQ(original.level, 9000000000);

    original.profilePicture = std::nullopt;
    original.content = std::nullopt;
    Player filled;
    filled.FillBaseData(original);
    EXPECT_EQ(filled.profilePicture, "");
    EXPECT_EQ(filled.content, std::nullopt) << "only the picture is filled in";
    EXPECT_EQ(Player().Clone().profilePicture, "");
}

TEST(TournamentErrorResponse, ReadsAndWritesTheErrorBody) {
    using QuorvaneSocial::Tournament::Model::TournamentErrorResponse;
    // The keys error_code and msg map to ErrorCode and Message, and an absent message is written
    // as null, so the key stays in the output.
    const auto error = TournamentErrorResponse::FromJson(nlohmann::json::parse(R"({"error_code":5,"msg":"m"})"));
    EXPECT_EQ(error.ErrorCode, 5);
    EXPECT_EQ(error.Message, "m");
    EXPECT_EQ(TournamentErrorResponse(3, std::nullopt).ToJson().dump(), R"({"error_code":3,"msg":null})");
}
