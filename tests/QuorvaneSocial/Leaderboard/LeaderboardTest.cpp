/*
 * Tests a leaderboard object against the fake backend: Init, cached and refetched boards, the
 * merge of the player's own entry into the lists, and score updates. Init requests the entry first
 * and then the board; after that GetLeaderboard answers from the cache or joins a fetch. The
 * fixture collects what callers hear in two lists, one for boards and one for errors. Time is
 * virtual, so a test lets the cache expire by advancing the clock, and held replies let it act
 * while a request is under way. Entries and scripted replies have to be in place before the
 * request that reads them.
 */
#include "QuorvaneSocial/Leaderboard/Leaderboard.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "engine/PlayerPrefs.h"
#include "support/ConsoleCapture.h"

namespace {

using QuorvaneSocial::Leaderboard::Leaderboard;
using QuorvaneSocial::Leaderboard::Model::LeaderboardContainer;
using QuorvaneSocial::Model::BoardPlayer;
using Json = nlohmann::ordered_json;
using BoardPtr = std::shared_ptr<LeaderboardContainer>;

constexpr int kBoardId = 4;
constexpr const char* kBoardPath = "/leaderboard/get_board_ext";
constexpr const char* kEntryPath = "/leaderboard/get_user";
constexpr const char* kScorePath = "/leaderboard/4/score";

// The default country is the player's own, so such an entry also belongs in the local list; one
// from "FR" is seen only in the global list.
Json Entry(const std::string& socialId, int score, const std::string& country = "DE") {
    return {{"player_name", "P-" + socialId}, {"country", country}, {"social_id", socialId}, {"score", score}};
}

// Writes each record as id and score, such as "s2:50", with "?" for a missing id. Records are
// dereferenced unchecked, so the list must not hold null ones.
std::vector<std::string> Ids(const QuorvaneSocial::Leaderboard::Model::LeaderboardRecords& list) {
    std::vector<std::string> ids;
    for (const auto& record : *list.GetRecords()) {
        ids.push_back(record->socialId.value_or("?") + ":" + std::to_string(record->score));
    }
    return ids;
}

// One leaderboard of the player "s1" (user-1, country DE, stored as the SDK's player),
// with the board's other entries in the fake backend.
class LeaderboardTest : public socialtest::SocialTest {
protected:
    LeaderboardTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        const Json me = {{"player_name", "Me"}, {"country", "DE"}, {"social_id", "s1"}, {"server_id", 1}};
        // The same record goes to the preferences and to the backend, so that both agree on who
        // the player is.
        engine::PlayerPrefs::SetString("SocialDataStorePlayerDataStoreKey", me.dump());
        backend.WithState([&](auto& state) {
            state.players["s1"] = {"user-1", me};
            // s1 was stored by hand, so the counter is moved past it; a new player would otherwise
            // be given the same id.
            state.nextSocialId = 2;
        });
    }

    // Must run before InitBoard, which fetches and caches what is stored. Entries are keyed by
    // social id, so a second one with the same id replaces the first. A globalNext other than 0
    // makes the board a scheduled one.
    void Seed(std::initializer_list<Json> entries, std::int64_t globalNext = 0) {
        backend.WithState([&](auto& state) {
            auto& board = state.leaderboards[kBoardId];
            board.globalNext = globalNext;
            for (const Json& entry : entries) board.entries[entry["social_id"]] = entry;
        });
    }

    void InitBoard() {
        bool done = false;
        // FAIL returns from the lambda only. After an error done stays false, so the wait runs out
        // and the ASSERT below fails as well.
        board->Init([&] { done = true; }, [&](const std::string& e) { FAIL() << e; });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
    }

    // GetLeaderboard, writing down what it hears; "name!error" for a failure.
    void Get(const std::string& name) {
        // The name is captured by value because the callbacks may run in a later frame, after Get
        // has returned.
        board->GetLeaderboard([this, name](const BoardPtr& b) { boards.emplace_back(name, b); },
                              [this, name](const std::string& e) { errors.push_back(name + "!" + e); });
    }
    BoardPtr GetAndWait() {
        // Counted before the call, since a cached answer is added inside Get and the wait then
        // ends at once. A failure goes to errors instead, so the wait runs out and the result is
        // null.
        const std::size_t before = boards.size();
        Get("wait");
        EXPECT_TRUE(PumpUntil([&] { return boards.size() > before; }));
        return boards.size() > before ? boards.back().second : nullptr;
    }
    // Either callback ends the wait. A null result means the update was refused or failed, with
    // the text added to errors.
    std::shared_ptr<BoardPlayer> Score(bool add, int value) {
        std::shared_ptr<BoardPlayer> answer;
        bool done = false;
        auto onResponse = [&](std::shared_ptr<BoardPlayer> entry) {
            answer = std::move(entry);
            done = true;
        };
        auto onError = [&](const std::string& e) {
            errors.push_back(e);
            done = true;
        };
        add ? board->AddScore(value, onResponse, onError) : board->SetScore(value, onResponse, onError);
        EXPECT_TRUE(PumpUntil([&] { return done; }));
        return answer;
    }
    // Replies the request routine has taken in (it logs each before its callbacks run).
    std::size_t Replies() const { return console.Count(engine::LogType::Log, "<WEB_REQUEST> RES CODE:"); }
    std::vector<std::string> ErrorLines(const std::string& tag) const {
        std::vector<std::string> lines;
        for (const std::string& line : console.Texts(engine::LogType::Error)) {
            // The closing bracket is part of the match, so the tag "Leaderboard" does not pick up
            // lines of "LeaderboardCache".
            if (line.rfind("<" + tag + "> ", 0) == 0) lines.push_back(line.substr(tag.size() + 3));
        }
        return lines;
    }

    testsupport::ConsoleCapture console;
    // Held by pointer so that a test can destroy the leaderboard while a request is under way, or
    // put a fresh one in its place. Nothing is sent before Init.
    std::unique_ptr<Leaderboard> board = std::make_unique<Leaderboard>(kBoardId);
    std::vector<std::pair<std::string, BoardPtr>> boards;
    std::vector<std::string> errors;
};

TEST_F(LeaderboardTest, InitFetchesTheEntryAndTheBoardAndAnswersFromTheCacheWithinTheWindow) {
    Seed({Entry("s1", 20), Entry("s2", 50), Entry("s3", 10, "FR")});
    InitBoard();
    ASSERT_EQ(backend.Calls(kEntryPath).size(), 1u);
    EXPECT_EQ(backend.Calls(kEntryPath)[0].body["leaderboard_id"], kBoardId);
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 1u);
    EXPECT_EQ(console.Count(engine::LogType::Log, "<Leaderboard> Global Leaderboard cached"), 1u);

    // Answered within the call, merged (the entry object itself stands in the lists).
    Get("a");
    // No frame has run since Get, so the answer must have come from the cache inside the call.
    ASSERT_EQ(boards.size(), 1u);
    const BoardPtr b = boards[0].second;
    EXPECT_EQ(Ids(b->global), (std::vector<std::string>{"s2:50", "s1:20", "s3:10"}));
    EXPECT_EQ(Ids(b->local), (std::vector<std::string>{"s2:50", "s1:20"}));
    EXPECT_EQ((*b->global.records)[1], (*b->local.records)[1]);
    EXPECT_EQ((*b->global.records)[1]->playerName, "Me");

    // An advance of 30 still finds the cache fresh; the further 1 below makes it 31 and causes a
    // second board request.
    clock.Advance(30);
    b->global.records->push_back(nullptr);  // the host's container: an emptied record is left out
    Get("b");
    EXPECT_EQ(boards.size(), 2u);
    // The same container is handed out again, so the null record was removed from it in place.
    EXPECT_EQ(boards[1].second, b);
    EXPECT_EQ(Ids(b->global), (std::vector<std::string>{"s2:50", "s1:20", "s3:10"}));
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 1u);

    clock.Advance(1);
    EXPECT_NE(GetAndWait(), nullptr);
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 2u);

    // Once Init has completed, another one is refused with a log line and requests no entry. Empty
    // callbacks are accepted.
    board->Init({}, {});
    EXPECT_EQ(ErrorLines("Leaderboard"), (std::vector<std::string>{"Multiple init requested"}));
    EXPECT_EQ(backend.Calls(kEntryPath).size(), 1u);
}

TEST_F(LeaderboardTest, ConcurrentMissesShareOneFetchAndAFailureReachesOnlyItsStarter) {
    Seed({Entry("s2", 50)});
    InitBoard();
    // Past the cache window, so the next Get has to fetch.
    clock.Advance(31);

    backend.Script(kBoardPath).Hold(500, R"({"error_code":5,"msg":"board down"})");
    Get("a");
    Get("b");
    // One held request for two calls shows that "b" joined the fetch started by "a".
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }));
    // The 500 is reported to "a", which started the fetch. "b" hears nothing and keeps waiting, as
    // does "a" for its board.
    EXPECT_EQ(errors, (std::vector<std::string>{"a!board down"}));
    EXPECT_TRUE(boards.empty());

    backend.Script(kBoardPath).Hold(200, Json{{"global", {{"records", {Entry("s2", 50)}}}}}.dump());
    Get("c");
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    // Init's request, the failed one and the one "c" started.
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 3u);
    backend.Server().Release();
    // The first successful fetch answers everyone still waiting, in the order they asked, so "a"
    // gets a board after having heard an error.
    ASSERT_TRUE(PumpUntil([&] { return boards.size() == 3; }));
    EXPECT_EQ(boards[0].first, "a");
    EXPECT_EQ(boards[1].first, "b");
    EXPECT_EQ(boards[2].first, "c");
    EXPECT_EQ(boards[0].second, boards[2].second);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LeaderboardTest, TwoCallsBeforeTheReplySendOneRequestAndGetTheSameObject) {
    // Nothing is seeded, so the player's own entry has score 0, which is the "s1:0" expected
    // below.
    InitBoard();
    clock.Advance(31);
    const Json reply = {{"global", {{"next", 0}, {"records", {Entry("s2", 5)}}}}};
    backend.Script(kBoardPath).Hold(200, reply.dump());
    Get("a");
    Get("b");
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return boards.size() == 2; }));
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 2u);  // Init's and this one
    EXPECT_EQ(boards[0].second, boards[1].second);
    // A container without a local list reads it as empty, next 0: the entry alone.
    EXPECT_EQ(Ids(boards[0].second->local), (std::vector<std::string>{"s1:0"}));
    EXPECT_EQ(boards[0].second->local.next, 0);
}

TEST_F(LeaderboardTest, TheEntryIsMergedOnlyWhereItStandsAndReachesTheLastScore) {
    // records is the global list as the server sends it, entryScore the player's score from the
    // entry request, and global the list expected after the merge.
    struct Case {
        const char* name;
        std::vector<Json> records;
        int entryScore;
        std::vector<std::string> global;
    };
    // The entry replaces its own record only if it reaches the last score. With 99 against 100,
    // 150 and 120, s1 keeps the listed 150 and the list is just sorted. With 200 against a last
    // score of 10, s1 becomes 200 and moves to the top. An entry missing from a filled list stays
    // out even at 500. Equal scores keep their order, so s4 stays ahead of s3 at 7.
    const std::vector<Case> cases = {
        {"empty list: the entry alone", {}, 3, {"s1:3"}},
        {"below the last record: only sorted", {Entry("s3", 100), Entry("s1", 150), Entry("s2", 120)}, 99,
         {"s1:150", "s2:120", "s3:100"}},
        {"at the last record: replaces its own", {Entry("s2", 100), Entry("s1", 100)}, 100, {"s2:100", "s1:100"}},
        {"above: replaced and sorted", {Entry("s2", 100), Entry("s1", 10)}, 200, {"s1:200", "s2:100"}},
        {"absent from the list: never inserted", {Entry("s2", 100), Entry("s3", 100)}, 500, {"s2:100", "s3:100"}},
        {"ties keep the server's order", {Entry("s4", 7), Entry("s2", 9), Entry("s3", 7)}, 0,
         {"s2:9", "s4:7", "s3:7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new object, because a completed Init cannot be repeated and the old
        // cache would answer with the previous case's lists.
        board = std::make_unique<Leaderboard>(kBoardId);
        boards.clear();
        const Json entry = Entry("s1", c.entryScore);
        // Both replies are scripted before InitBoard, which uses up one of each; the Get after it
        // is answered from the cache.
        backend.Script(kEntryPath).Reply(200, entry.dump());
        const Json reply = {{"country", "DE"},
                            {"global", {{"next", 0}, {"records", c.records}}},
                            {"local", {{"next", 0}, {"records", Json::array()}}}};
        backend.Script(kBoardPath).Reply(200, reply.dump());
        InitBoard();
        Get("merged");
        ASSERT_EQ(boards.size(), 1u);
        EXPECT_EQ(Ids(boards[0].second->global), c.global);
        // The local list is sent empty in every case, so it holds the entry alone whatever happens
        // in the global one.
        EXPECT_EQ(Ids(boards[0].second->local), (std::vector<std::string>{"s1:" + std::to_string(c.entryScore)}));
    }
}

TEST_F(LeaderboardTest, ScheduledBoardsRefuseSetScoreButTakeIncrements) {
    Seed({Entry("s1", 10), Entry("s2", 40)}, 1'900'000'000);
    InitBoard();
    EXPECT_EQ(board->GetNextUnixSeconds(), 1'900'000'000);

    // Refused before anything is sent: the caller's error callback and the log get the same text,
    // and no score request is made.
    EXPECT_EQ(Score(false, 99), nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"Can not set score to scheduled tournament!"}));
    EXPECT_EQ(ErrorLines("Leaderboard"), (std::vector<std::string>{"Can not set score to scheduled tournament!"}));
    EXPECT_TRUE(backend.Calls(kScorePath).empty());

    // AddScore(5) on 10: the caller hears 15, the entry then takes the server's score.
    backend.WithState([](auto& state) { state.leaderboards[kBoardId].entries["s1"]["score"] = 30; });
    const std::shared_ptr<BoardPlayer> answer = Score(true, 5);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->score, 15);
    ASSERT_EQ(backend.Calls(kScorePath).size(), 1u);
    const nlohmann::json body = backend.Calls(kScorePath)[0].body;
    EXPECT_EQ(body["leaderboard_id"], kBoardId);
    // The request carries the increment, not the local sum of 15.
    EXPECT_EQ(body["score"], 5);
    EXPECT_EQ(body["operation"], "incr");
    // The server's score was raised to 30 beforehand, so 30 + 5 = 35 shows that the entry follows
    // the reply. The answer read as 15 just above with no frame in between, so it is a separate
    // object from the entry.
    EXPECT_EQ(board->GetBoardPlayer()->score, 35);
}

TEST_F(LeaderboardTest, SetScoreAnswersWithTheLocalEntryAndAddScoreStaysWithinRange) {
    InitBoard();
    // A 201 without a body brings no score to take over, so the local value stands.
    backend.Script(kScorePath).Reply(201);
    const std::shared_ptr<BoardPlayer> set = Score(false, std::numeric_limits<int>::max() - 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->score, std::numeric_limits<int>::max() - 1);
    EXPECT_EQ(backend.Calls(kScorePath)[0].body["operation"], "set");

    // 201: the local sum is kept, and it does not wrap to a negative score.
    backend.Script(kScorePath).Reply(201);
    // The entry is 1 below the int maximum, so adding 10 would overflow; the sum stops at the
    // maximum instead. The request still carries the plain 10.
    EXPECT_EQ(Score(true, 10)->score, std::numeric_limits<int>::max());
    EXPECT_EQ(backend.Calls(kScorePath)[1].body["score"], 10);
    EXPECT_EQ(board->GetBoardPlayer()->score, std::numeric_limits<int>::max());

    // A failed update is not undone locally.
    backend.Script(kScorePath).Reply(500, R"({"error_code":1,"msg":"nope"})");
    EXPECT_EQ(Score(false, 3), nullptr);
    EXPECT_EQ(errors.back(), "nope");
    // The entry was at the int maximum, so reading 3 shows that the new score was stored despite
    // the 500.
    EXPECT_EQ(board->GetBoardPlayer()->score, 3);
}

TEST_F(LeaderboardTest, BeforeInitEverythingIsRefusedWithItsText) {
    Get("a");
    EXPECT_EQ(errors, (std::vector<std::string>{"a!Leaderboard caching system is not initialized."}));
    EXPECT_EQ(Score(true, 1), nullptr);
    EXPECT_EQ(board->GetBoardPlayer(), nullptr);
    // Between them the three refused calls log these lines, and none of them reaches the server.
    EXPECT_EQ(ErrorLines("Leaderboard"),
              (std::vector<std::string>{"Leaderboard caching system is not initialized.",
                                        "Board player not initialized!", "Leaderboard not initialized!"}));
    EXPECT_EQ(backend.Server().RequestCount(), 0u);
}

TEST_F(LeaderboardTest, RepliesWithoutARecordAreFailures) {
    // No entry in the reply: Init fails and may be called again.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{{201, ""}, {200, ""}, {200, "null"}}) {
        backend.Script(kEntryPath).Reply(status, body);
        std::vector<std::string> heard;
        board->Init([&] { heard.push_back("ok"); }, [&](const std::string& e) { heard.push_back(e); });
        ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, (std::vector<std::string>{"Leaderboard entry missing in reply"}));
    }
    // The failed Inits left no cache to ask, so this is refused with an error within the call.
    Get("no cache");
    EXPECT_EQ(errors.size(), 1u);

    // No board in the first reply: logged twice, Init waits; the next fetch completes it.
    backend.Script(kBoardPath).Reply(201);
    bool initialised = false;
    board->Init([&] { initialised = true; }, {});
    ASSERT_TRUE(PumpUntil([&] { return ErrorLines("LeaderboardCache").size() == 1; }));
    EXPECT_EQ(ErrorLines("LeaderboardCache"), (std::vector<std::string>{"Leaderboard board missing in reply"}));
    EXPECT_EQ(ErrorLines("Leaderboard").back(), "Leaderboard board missing in reply");
    EXPECT_FALSE(initialised);

    // The first Init is still waiting for a board, and the fetch started here completes it as well
    // as answering this caller.
    ASSERT_NE(GetAndWait(), nullptr);
    EXPECT_TRUE(initialised);
    EXPECT_EQ(backend.Calls(kBoardPath).size(), 2u);
}

TEST_F(LeaderboardTest, RepliesToAGoneLeaderboardOrADroppedCacheRunNothing) {
    InitBoard();
    clock.Advance(31);
    backend.Script(kBoardPath).Hold();
    Get("gone");
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    // Destroyed while its board request is held, so the reply finds no leaderboard to report to.
    board.reset();
    backend.Server().Release();
    // Init's entry and board replies and the held one make three. A reply is logged before its
    // callbacks run, so one more frame passes before the test checks that nothing was heard.
    ASSERT_TRUE(PumpUntil([&] { return Replies() == 3; }));
    app.RunFrame();
    EXPECT_TRUE(boards.empty());
    EXPECT_TRUE(errors.empty());

    // A second Init before completion drops the first cache, and Init's wait with it.
    board = std::make_unique<Leaderboard>(kBoardId);
    backend.Script(kBoardPath).Hold(500, R"({"error_code":5,"msg":"later"})");
    int completions = 0;
    board->Init([&] { ++completions; }, {});
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    // Init is accepted again because the first has not completed. The held reply was used up by
    // the first, so the state answers this one's board request and only this Init completes.
    board->Init([&] { ++completions; }, {});
    ASSERT_TRUE(PumpUntil([&] { return completions == 1; }));
    const std::size_t before = Replies();
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return Replies() > before; }));
    app.RunFrame();
    // The late 500 belongs to the dropped cache, so it is neither logged there nor counted as a
    // completion.
    EXPECT_TRUE(ErrorLines("LeaderboardCache").empty());
    EXPECT_EQ(completions, 1);
}

}  // namespace
