/*
 * Checks how tournament records are read from JSON and written back, and how a cached score entry
 * compares and hashes. The inputs leave out members or give them the wrong type, and the results
 * must fall back to defaults instead of failing. Written JSON is partly compared as text, so the
 * order of members counts as well as their values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/CachedScoreEntry.h"
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentsResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentListMatchesResponse.h"
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentsResponse.h"

using namespace QuorvaneSocial::Tournament;
using Json = nlohmann::json;

TEST(TournamentRecordsTest, RunIdsReadEitherKeyAndAreWrittenAsTournamentId) {
    const MyTournamentsResponse mine = MyTournamentsResponse::FromJson(Json::parse(
        R"({"tournaments":[{"id":4,"schedule_id":1},{"tournament_id":5,"schedule_id":2},
                           {"id":6,"tournament_id":7,"schedule_id":3},"junk",{"tournament_id":"8"}]})"));
    // Five items go in and four come out: "junk" is not an object and is dropped, while an object
    // with an unusable id is kept with 0.
    ASSERT_EQ(mine.myTournamentIds.size(), 4u);
    EXPECT_EQ(mine.myTournamentIds[0].tournamentId, 4);
    EXPECT_EQ(mine.myTournamentIds[1].tournamentId, 5);
    // With both keys present tournament_id wins over id: 7, not 6.
    EXPECT_EQ(mine.myTournamentIds[2].tournamentId, 7);
    EXPECT_EQ(mine.myTournamentIds[3].tournamentId, 0) << "a text is not a number";
    EXPECT_EQ(mine.ToJson().dump(),
              R"({"tournaments":[{"tournament_id":4,"schedule_id":1},{"tournament_id":5,"schedule_id":2},)"
              R"({"tournament_id":7,"schedule_id":3},{"tournament_id":0,"schedule_id":0}]})");
}

TEST(TournamentRecordsTest, RepliesReadLenientlyAndWriteEveryMemberBack) {
    const TournamentsResponse list = TournamentsResponse::FromJson(Json::parse(
        R"({"server_time":1798761600,"tournaments":[{"id":1,"schedule_id":2,"start_date":10,"end_date":4102444800,
            "state":2,"extra":true},{"id":1.5,"state":7}]})"));
    ASSERT_EQ(list.tournaments.size(), 2u);
    // 4102444800 is above 2147483647, the largest signed 32-bit value, so a narrower field would
    // spoil it.
    EXPECT_EQ(list.tournaments[0].endDateUnix, 4102444800) << "times are 64-bit";
    EXPECT_EQ(list.tournaments[0].tournamentState, TournamentState::Completed);
    // The id 1.5 is not a whole number and becomes 0; it is not rounded to 1 or 2.
    EXPECT_EQ(list.tournaments[1].tournamentID, 0);
    EXPECT_EQ(static_cast<int>(list.tournaments[1].tournamentState), 7) << "an unknown state is kept";
    // Reading and writing a second time must change nothing more, even though the first pass drops
    // "extra".
    EXPECT_EQ(TournamentsResponse::FromJson(list.ToJson()).ToJson(), list.ToJson());
    EXPECT_TRUE(TournamentsResponse::FromJson(Json::parse(R"({"tournaments":null})")).tournaments.empty());

    const Model::TournamentListMatchesResponse matches = Model::TournamentListMatchesResponse::FromJson(
        Json::parse(R"({"matches":[{"game_id":3,"score_updates":[{"score":9,"player_info":{"level":4}}]}]})"));
    // Absent numbers are written as 0 and absent texts as null, so each member is present.
    EXPECT_EQ(matches.ToJson().dump(),
              R"({"matches":[{"game_id":3,"server_id":0,"tournament_id":0,"schedule_id":0,"metadata":null,)"
              R"("score_updates":[{"score":9,"social_id":null,"player_info":{"player_name":null,)"
              R"("profile_picture":null,"status":0,"badge":0,"country":null,"level":4}}],"created_at":null}]})");
}

TEST(TournamentRecordsTest, CachedScoreEntriesAreValuesOfAllFiveMembers) {
    const Model::CachedScoreEntry entry{100, 12, 3, 1798761600, true};
    std::unordered_set<Model::CachedScoreEntry> set = {entry, entry};
    EXPECT_EQ(set.size(), 1u);
    // Each entry differs from the first in exactly one member. If equality ignored one of them,
    // the set would end with fewer than 1 + 5 = 6 entries.
    const std::vector<Model::CachedScoreEntry> others = {
        {101, 12, 3, 1798761600, true}, {100, 13, 3, 1798761600, true}, {100, 12, 4, 1798761600, true},
        {100, 12, 3, 1798761601, true}, {100, 12, 3, 1798761600, false}};
    for (const Model::CachedScoreEntry& other : others) {
        EXPECT_FALSE(other == entry);
        set.insert(other);
    }
    EXPECT_EQ(set.size(), 6u);
    const Model::CachedScoreEntry swapped{100, 3, 12, 1798761600, true};
    // A hash that merely added or XORed the members would give 12, 3 and 3, 12 the same value.
    EXPECT_NE(std::hash<Model::CachedScoreEntry>{}(swapped), std::hash<Model::CachedScoreEntry>{}(entry))
        << "swapped ids hash apart";
}
