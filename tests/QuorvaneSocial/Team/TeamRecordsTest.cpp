/*
 * Feeds JSON text to the records for team lists, join requests, top stats, co-op events and wars,
 * and checks what is read. No backend is involved: a body goes through the response parser and
 * comes out as a shared record, or as null for the body "null". The tests pin down where reading
 * is strict and where it is lenient. A list reply of the wrong shape throws, while a missing or
 * mistyped field falls back to a default. The conversions of stat operations, war dates and war
 * outcomes are tested on their own as well.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventResponse.h"
#include "QuorvaneSocial/Team/Model/Enum/StatOpJsonConverter.h"
#include "QuorvaneSocial/Team/Model/Response/JoinRequestsResponse.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerJoinRequestsResponse.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamsListResponse.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarRankingResponse.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarStateResponse.h"

using namespace QuorvaneSocial::Team;
using namespace std::chrono;
using Model::Enum::StatOp;
using Model::Enum::StatOpJsonConverter;
using War::Model::UtcDateTime;
using War::Model::WarState;

namespace {

// A reply body read as the request layer reads it.
template <typename R>
std::shared_ptr<R> Read(const std::string& body) {
    // Asking for a shared pointer lets the body "null" come back as a null pointer, distinct from
    // an empty record or list.
    return ParseResponseData<std::shared_ptr<R>>(body);
}

// Builds the expected time as a duration since 1970, which is negative for earlier dates such as
// year 1. Hours, minutes and seconds default to zero, so a bare date means midnight UTC.
UtcDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return UtcDateTime(sys_days(year(y) / mo / d).time_since_epoch() + hours(h) + minutes(mi) + seconds(s));
}

}  // namespace

TEST(TeamRecordsTest, StatOpIsWrittenAsItsTextAndReadLeniently) {
    EXPECT_EQ(StatOpJsonConverter::Write(StatOp::Set), "set");
    EXPECT_EQ(StatOpJsonConverter::Write(StatOp::Incr), "incr");
    try {
        // The cast makes a value that no enumerator has. Writing it has to throw, and the message
        // has to name both the argument and the number 3.
        StatOpJsonConverter::Write(static_cast<StatOp>(3));
        FAIL() << "an op outside the enumeration was written";
    } catch (const std::out_of_range& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("value"), std::string::npos) << what;
        EXPECT_NE(what.find('3'), std::string::npos) << what;
    }

    struct Case {
        nlohmann::json token;
        StatOp op;
    };
    // Just the exact text "set" reads as Set. Other case, a leading space, numbers, null and
    // booleans all become Incr, so an unknown operation does not throw when read, although it does
    // when written.
    for (const Case& c : {Case{"set", StatOp::Set}, Case{"incr", StatOp::Incr}, Case{"SET", StatOp::Incr},
                          Case{" set", StatOp::Incr}, Case{3, StatOp::Incr}, Case{1, StatOp::Incr},
                          Case{nullptr, StatOp::Incr}, Case{true, StatOp::Incr}}) {
        EXPECT_EQ(StatOpJsonConverter::Read(c.token), c.op) << c.token.dump();
    }
}

TEST(TeamRecordsTest, WarDatesReadAsUtcAndAnythingElseIsTheFirstInstantOfYearOne) {
    struct Case {
        std::optional<std::string> text;
        UtcDateTime expected;
    };
    // What a text that cannot be read gives. No exception is thrown, so this value is the caller's
    // sign that there is no usable date.
    const UtcDateTime none = At(1, 1, 1);
    // The one instant that several spellings below have to reach. An offset is subtracted: 12:00
    // at +02:00 is 10:00, and 04:30 at -05:30 is 10:00 too. A text without a zone is taken as UTC.
    const UtcDateTime tenOClock = At(2030, 5, 1, 10);
    // A tick is 100 nanoseconds, so .123456789 keeps seven digits as 1234567 ticks; the rest is
    // cut off, as rounding would give 1234568. An offset can move the day: 23:30 at -01:00 is
    // 00:30 on the next. Space around the text is accepted, but trailing words, an offset without
    // minutes, a point without digits, hour 24 and impossible dates are not.
    const std::vector<Case> cases = {
        {"2030-05-01T10:00:00", tenOClock},
        {"2030-05-01T10:00:00Z", tenOClock},
        {"2030-05-01 10:00:00Z", tenOClock},
        {"2030-05-01T12:00:00+02:00", tenOClock},
        {"2030-05-01T04:30:00-05:30", tenOClock},
        {"2030-05-01T10:00", tenOClock},
        {" 2030-05-01T10:00:00Z\n", tenOClock},
        {"2030-05-01T10:00:00.25Z", tenOClock + milliseconds(250)},
        {"2030-05-01T10:00:00.123456789Z", tenOClock + War::Model::UtcTicks(1234567)},
        {"2030-05-01", At(2030, 5, 1)},
        {"2030-04-30T23:30:00-01:00", At(2030, 5, 1, 0, 30)},
        {"2024-02-29T00:00:00Z", At(2024, 2, 29)},
        {"", none},
        {std::nullopt, none},
        {"soon", none},
        {"2030-05-01T10:00:00+02", none},
        {"2030-05-01T10:00:00.Z", none},
        {"2030-05-01T24:00:00Z", none},
        {"2023-02-29T00:00:00Z", none},
        {"2030-13-01T00:00:00Z", none},
        {"2030-05-01T10:00:00Z trailing", none},
        {"0001-01-01T00:30:00+01:00", none},  // before the first instant
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WarState::ParseUtc(c.text), c.expected) << c.text.value_or("(absent)");
    }
    EXPECT_EQ(WarState::MinValue, none);
    // A default time point is 1970, so code that looks for a missing date has to compare with
    // MinValue and not with a default value.
    EXPECT_NE(WarState::MinValue, UtcDateTime{}) << "not the Unix epoch";

    WarState state;
    // The field keeps the server's text, offset included; EndDateUtc does the conversion.
    state.EndDate = "2030-05-01T12:00:00+02:00";
    EXPECT_EQ(state.EndDateUtc(), tenOClock);
    EXPECT_EQ(state.StartDateUtc(), none) << "no phase_1_start_date";
}

TEST(TeamRecordsTest, AWarIsFinishedOnceItHasAnOutcome) {
    struct Case {
        std::optional<std::string> outcome;
        bool finished;
    };
    // Absent, empty and the exact text "unfinished" mean that the war goes on. Anything else ends
    // it, even a single space or a capitalised "Unfinished", so an outcome unknown to the client
    // counts as finished.
    for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"unfinished", false},
                          Case{"Unfinished", true}, Case{"won", true}, Case{"lost", true}, Case{" ", true}}) {
        WarState state;
        state.Outcome = c.outcome;
        EXPECT_EQ(state.IsFinished(), c.finished) << c.outcome.value_or("(absent)");
    }
}

TEST(TeamRecordsTest, ListRepliesAreBareArraysWhoseNullEntriesStayAbsent) {
    using Model::Response::TeamsListResponse;
    // A null body gives no list at all, while "[]" gives a list with nothing in it. Callers have
    // to check the pointer before asking for the size.
    EXPECT_EQ(Read<TeamsListResponse>("null"), nullptr);
    const auto empty = Read<TeamsListResponse>("[]");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());

    const auto teams = Read<TeamsListResponse>(R"([{"team_id":"t1","size":"many"},null,{}])");
    // The null entry keeps its place as a null pointer, so positions match those in the reply and
    // entries need a check before use. The empty object, in contrast, becomes a record with
    // nothing filled in.
    ASSERT_EQ(teams->size(), 3u);
    EXPECT_EQ((*teams)[0]->TeamId, "t1");
    EXPECT_EQ((*teams)[0]->Size, 0) << "members are read leniently";
    EXPECT_EQ((*teams)[1], nullptr);
    EXPECT_EQ((*teams)[2]->TeamId, std::nullopt);

    // The shape of the reply itself is not negotiable, for every list reply.
    for (const char* body : {"{}", R"({"teams":[]})", "7", R"("t1")", "[1]", R"([{"team_id":"t1"},"t2"])", "[[]]"}) {
        // Refused are objects, even one that wraps a list, bare values, and arrays with an element
        // that is neither an object nor null. One such element rejects the whole reply, even after
        // a good first entry.
        EXPECT_THROW(Read<TeamsListResponse>(body), std::invalid_argument) << body;
        EXPECT_THROW(Read<Model::Response::JoinRequestsResponse>(body), std::invalid_argument) << body;
        EXPECT_THROW(Read<Model::Response::PlayerJoinRequestsResponse>(body), std::invalid_argument) << body;
        EXPECT_THROW(Read<Model::Response::TeamTopStatResponse>(body), std::invalid_argument) << body;
        EXPECT_THROW(Read<Model::Response::PlayerTopStatResponse>(body), std::invalid_argument) << body;
    }
}

TEST(TeamRecordsTest, MemberListsAndTopStatsReadEveryMember) {
    const auto requests = Read<Model::Response::PlayerJoinRequestsResponse>(
        R"([{"social_id":"s1","team_id":"t3","role":0,"player_info":{"player_name":"Ada","level":12}},{}])");
    ASSERT_EQ(requests->size(), 2u);
    EXPECT_EQ((*requests)[0]->TeamId, "t3");
    EXPECT_EQ((*requests)[0]->PlayerInfo->PlayerName, "Ada");
    EXPECT_EQ((*requests)[1]->SocialId, std::nullopt);

    const auto teams = Read<Model::Response::TeamTopStatResponse>(
        R"([{"name":"Wins","stat_meta_id":"wins","schedule_id":9000000000,"dimension":"week","value":-12,
             "team":{"team_id":"t1","name":"Merge"}}, {}])");
    ASSERT_EQ(teams->size(), 2u);
    const auto& top = *(*teams)[0];
    EXPECT_EQ(top.Name, "Wins");
    EXPECT_EQ(top.StatMetaId, "wins");
    // 9000000000 does not fit into 32 bits, so it shows that the id is read at full width. The
    // value of -12 further down shows that negative stats survive.
    EXPECT_EQ(top.ScheduleId, 9000000000);
    EXPECT_EQ(top.Dimension, "week");
    EXPECT_EQ(top.Value, -12);
    ASSERT_NE(top.Team, nullptr);
    EXPECT_EQ(top.Team->Name, "Merge");
    // An empty entry shows the three defaults side by side: absent for text, 0 for numbers and
    // null for nested records.
    const auto& blank = *(*teams)[1];
    EXPECT_EQ(blank.Name, std::nullopt);
    EXPECT_EQ(blank.ScheduleId, 0);
    EXPECT_EQ(blank.Team, nullptr);

    const auto players = Read<Model::Response::PlayerTopStatResponse>(
        R"([{"name":"Coins","stat_meta_id":"coins","schedule_id":2,"dimension":null,"value":9000000001,
             "player":{"social_id":"s1","level":40}}])");
    ASSERT_EQ(players->size(), 1u);
    EXPECT_EQ((*players)[0]->Value, 9000000001);
    // An explicit null reads the same as a missing key.
    EXPECT_EQ((*players)[0]->Dimension, std::nullopt);
    ASSERT_NE((*players)[0]->Player, nullptr);
    EXPECT_EQ((*players)[0]->Player->level, 40);
}

TEST(TeamRecordsTest, CoopEventRepliesReadEveryMember) {
    using CoopEvent::Model::TeamCoopEventResponse;
    const auto event = Read<TeamCoopEventResponse>(R"({
        "id": 3, "name": "Harvest", "description": "Bring it in", "total_score": 9000000000,
        "end_date": 1900000000000, "schedule_id": 11, "extra": "ignored",
        "members": [{"social_id": "s1", "score": 250, "player_info": {"player_name": "Ada"}}, null, 4, {}],
        "rewards": [{"reward_id": 2, "goal": 5000000000, "claimed": true}, {"reward_id": 3, "claimed": "yes"}]})");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Id, 3);
    EXPECT_EQ(event->Name, "Harvest");
    EXPECT_EQ(event->Description, "Bring it in");
    EXPECT_EQ(event->TotalScore, 9000000000);
    EXPECT_EQ(event->EndDate, 1900000000000);
    EXPECT_EQ(event->ScheduleId, 11);
    // Null and 4 are dropped here, so the empty object moves from position 3 to index 1. List
    // replies behave differently: there null keeps its place and a number makes the read throw.
    ASSERT_EQ(event->Members.size(), 2u) << "entries that are no object are passed over";
    EXPECT_EQ(event->Members[0].SocialId, "s1");
    EXPECT_EQ(event->Members[0].Score, 250);
    EXPECT_EQ(event->Members[0].PlayerInfo->PlayerName, "Ada");
    EXPECT_EQ(event->Members[1].PlayerInfo, nullptr);
    ASSERT_EQ(event->Rewards.size(), 2u);
    EXPECT_EQ(event->Rewards[0].RewardId, 2);
    EXPECT_EQ(event->Rewards[0].Goal, 5000000000);
    EXPECT_TRUE(event->Rewards[0].Claimed);
    // "yes" is not a JSON boolean, so the reward counts as unclaimed instead of failing the read.
    EXPECT_FALSE(event->Rewards[1].Claimed);

    const auto blank = Read<TeamCoopEventResponse>("{}");
    EXPECT_EQ(blank->Id, 0);
    EXPECT_EQ(blank->Name, std::nullopt);
    EXPECT_EQ(blank->TotalScore, 0);
    EXPECT_TRUE(blank->Members.empty());
    EXPECT_TRUE(blank->Rewards.empty());
    EXPECT_EQ(Read<TeamCoopEventResponse>("null"), nullptr);
}

TEST(TeamRecordsTest, WarRepliesReadEveryMember) {
    using War::Model::TeamWarRankingResponse;
    using War::Model::TeamWarStateResponse;
    const auto state = Read<TeamWarStateResponse>(R"({"state": {
        "end_date": "2030-05-03T10:00:00Z", "phase_1_start_date": "2030-05-01T10:00:00Z",
        "my_team_id": "t1", "enemy_team_id": "t2", "outcome": "won",
        "phases": [{"phase": 1, "phase_ends_at": "2030-05-02T10:00:00Z",
                    "mine": {"team_id": "t1", "phase_score": 9000000000, "mvp_social_id": "s1"},
                    "enemy": {"team_id": "t2", "phase_score": 3, "mvp_social_id": null}},
                   {"phase": 2}]}})");
    ASSERT_NE(state->State, nullptr);
    // This is a reference into the reply, so the shared pointer above has to stay alive while it
    // is used.
    const WarState& war = *state->State;
    EXPECT_EQ(war.MyTeamId, "t1");
    EXPECT_EQ(war.EnemyTeamId, "t2");
    EXPECT_EQ(war.Outcome, "won");
    EXPECT_TRUE(war.IsFinished());
    EXPECT_EQ(war.StartDateUtc(), At(2030, 5, 1, 10));
    EXPECT_EQ(war.EndDateUtc(), At(2030, 5, 3, 10));
    ASSERT_EQ(war.Phases.size(), 2u);
    EXPECT_EQ(war.Phases[0].Phase, 1);
    // The end of a phase stays as text, just as it was sent.
    EXPECT_EQ(war.Phases[0].PhaseEndsAt, "2030-05-02T10:00:00Z");
    EXPECT_EQ(war.Phases[0].Mine->PhaseScore, 9000000000);
    EXPECT_EQ(war.Phases[0].Mine->MvpSocialId, "s1");
    EXPECT_EQ(war.Phases[0].Enemy->TeamId, "t2");
    EXPECT_EQ(war.Phases[0].Enemy->MvpSocialId, std::nullopt);
    // A phase may arrive without either side, so both pointers need a check before a score is
    // read.
    EXPECT_EQ(war.Phases[1].Mine, nullptr);
    EXPECT_EQ(war.Phases[1].PhaseEndsAt, std::nullopt);
    // Without the "state" key there is no state at all. With an empty one, as on the next line, a
    // state exists that is unfinished and has MinValue as its end.
    EXPECT_EQ(Read<TeamWarStateResponse>("{}")->State, nullptr);
    const auto blankState = Read<TeamWarStateResponse>(R"({"state":{}})");
    EXPECT_FALSE(blankState->State->IsFinished());
    EXPECT_EQ(blankState->State->EndDateUtc(), WarState::MinValue);

    const auto ranking = Read<TeamWarRankingResponse>(
        R"({"ranking":{"board":[{"social_id":"s1","score":9000000000},{"social_id":"s2"}]}})");
    ASSERT_NE(ranking->Ranking, nullptr);
    ASSERT_EQ(ranking->Ranking->Board.size(), 2u);
    EXPECT_EQ(ranking->Ranking->Board[0].SocialId, "s1");
    EXPECT_EQ(ranking->Ranking->Board[0].Score, 9000000000);
    EXPECT_EQ(ranking->Ranking->Board[1].Score, 0);
    EXPECT_EQ(Read<TeamWarRankingResponse>("{}")->Ranking, nullptr);
    // The board is a plain list, empty when the ranking has none, whereas a missing ranking is a
    // null pointer.
    EXPECT_TRUE(Read<TeamWarRankingResponse>(R"({"ranking":{}})")->Ranking->Board.empty());
}
