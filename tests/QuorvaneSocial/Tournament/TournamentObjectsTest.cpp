/*
 * Exercises tournament and result objects against a scripted fake backend: refusals made before a
 * request goes out, the fallback of a score to the offline queue, remaining time, the order of
 * events and callbacks, and the reading of the initial configuration. Most cases build an object
 * straight from a data record, call it, and pump frames until a callback has left its mark. The
 * stored board, the offline queue and the event lists are shared, static state, so cases clear or
 * seed what they need and take off the handlers they add.
 */
#include "QuorvaneSocial/Tournament/Tournament.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneSocial/Social/SocialInternal.h"
#include "QuorvaneSocial/Tournament/Network/TournamentManagerOps.h"
#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "QuorvaneSocial/Tournament/TournamentResult.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"
#include "QuorvaneSocial/TournamentManager.h"
#include "engine/PlayerPrefs.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::TournamentManager;
using QuorvaneSocial::Tournament::Tournament;
using QuorvaneSocial::Tournament::TournamentData;
using QuorvaneSocial::Tournament::TournamentDataStore;
using QuorvaneSocial::Tournament::TournamentResult;
using QuorvaneSocial::Tournament::TournamentState;
using QuorvaneSocial::Tournament::Model::TournamentBoardResponse;
using engine::PlayerPrefs;
using testsupport::FakeSocialBackend;

namespace {

constexpr std::int64_t kServerTime = 1798761600;

class TournamentObjectsTest : public tournamenttest::TournamentTest {
protected:
    TournamentObjectsTest() {
        // The stored player is the fake's "s1" (user-1).
        PlayerPrefs::SetString(std::string("SocialDataStore") + QuorvaneSocial::SocialInternal::PlayerDataStoreKey,
                               R"({"social_id":"s1"})");
    }

    // The window runs from 100 seconds before to 900 after the server time whatever the state, so
    // a refusal in these cases comes from the state or the join flag, not from the times.
    static std::shared_ptr<Tournament> Make(TournamentState state, bool joined, int tournamentId = 12) {
        auto tournament = std::make_shared<Tournament>(
            TournamentData{tournamentId, 3, kServerTime - 100, kServerTime + 900, state});
        tournament->HasJoined = joined;
        return tournament;
    }
    // What the call answered: "ok", or the error text.
    std::string Outcome(const std::function<void(std::function<void()>, QuorvaneSocial::TextCallback)>& call) {
        std::string outcome;
        call([&] { outcome = "ok"; }, [&](const std::string& e) { outcome = e; });
        // An empty string stands for "not answered yet", so an error with empty text would look
        // like no answer and fail this wait.
        EXPECT_TRUE(PumpUntil([&] { return !outcome.empty(); }));
        // These frames run while outcome still exists, so a second callback would overwrite it and
        // show up in the caller's comparison.
        app.RunFrames(2, 0);
        return outcome;
    }
    // Gives -1 both for no stored board and for a board without the player's row, which keeps a
    // missing row apart from a real score of 0.
    static int StoredRowOfMine() {
        const auto board = TournamentDataStore::Instance().GetTournamentBoardResponse(12, 3);
        if (!board) return -1;
        for (const auto& row : board->boardPlayers) {
            if (row.socialId == "s1") return row.score;
        }
        return -1;
    }
    // Adds the single-score and the batch endpoint, so that zero rules out a send by either path.
    std::size_t ScoreRequests() const {
        return backend.Calls("/tournament/score").size() + backend.Calls("/tournament/scores").size();
    }
    TournamentDataStore& store = TournamentDataStore::Instance();
};

}  // namespace

TEST_F(TournamentObjectsTest, AddScoreRefusesQueuesOfflineAndRaisesTheLocalRow) {
    // Not joined: refused, the queue dropped, nothing sent.
    store.SaveOfflineScore(12, 3, 5);
    auto notJoined = Make(TournamentState::Running, false);
    EXPECT_EQ(Outcome([&](auto ok, auto err) { notJoined->AddScore(40, ok, err); }),
              "Cannot add score to this tournament.");
    EXPECT_TRUE(store.GetAllOfflineScoreTournaments().empty());
    // Having joined is not enough once the run is completed. The object is a temporary that is
    // gone when the call returns, so the refusal has to reach the callback without the caller
    // holding it.
    EXPECT_EQ(Outcome([&](auto ok, auto err) { Make(TournamentState::Completed, true)->AddScore(40, ok, err); }),
              "Cannot add score to this tournament.");
    EXPECT_EQ(Outcome([&](auto ok, auto err) { notJoined->AddMatch({}, ok, err); }),
              "Cannot add match to this tournament.");
    EXPECT_EQ(ScoreRequests(), 0u);

    // Offline, joined and running: queued, the stored board's row raised.
    TournamentBoardResponse board;
    // Only the player's own row may move: 30 + 40 gives 70 for s1, while s9 stays at 70. Had the
    // 40 gone to the first row, that one would read 110.
    board.boardPlayers.resize(2);
    board.boardPlayers[0].socialId = "s9";
    board.boardPlayers[0].score = 70;
    board.boardPlayers[1].socialId = "s1";
    board.boardPlayers[1].score = 30;
    store.SetTournamentBoardResponse(12, 3, board);
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    auto joined = Make(TournamentState::Running, true);
    // A score that could only be queued is still answered as a success.
    EXPECT_EQ(Outcome([&](auto ok, auto err) { joined->AddScore(40, ok, err); }), "ok");
    EXPECT_EQ(store.GetOfflineScores(12, 3).size(), 1u);
    EXPECT_EQ(StoredRowOfMine(), 70);
    EXPECT_EQ(TournamentDataStore::Instance().GetTournamentBoardResponse(12, 3)->boardPlayers[0].score, 70);

    // Online: the counted 150 is added to the freshly fetched board.
    backend.Install(QuorvaneEnvironment::Production);
    // Without this the score queued offline above would still be there, and the empty queue
    // expected below would say nothing about the online call.
    store.DeleteOfflineScores(12, 3);
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.joins.push_back({"user-1", 12, 3, 0}); });
    // The counted number differs from the submitted 40 to show which one is used. A fresh board
    // gives 0 + 150 = 150; the old stored board would have given 70 + 150 = 220.
    backend.Script("/tournament/score").Reply(200, R"({"added_score":150})");
    EXPECT_EQ(Outcome([&](auto ok, auto err) { joined->AddScore(40, ok, err); }), "ok");
    EXPECT_EQ(StoredRowOfMine(), 150) << "the fetched board had 0 for s1";
    EXPECT_TRUE(store.GetOfflineScores(12, 3).empty());

    // An ended run.
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.runs[0].state = 2; });
    // The object still says Running, so this text comes from the backend's reply; the object's own
    // check would have answered "Cannot add score to this tournament."
    EXPECT_EQ(Outcome([&](auto ok, auto err) { joined->AddScore(40, ok, err); }), "Tournament has ended");
}

TEST_F(TournamentObjectsTest, RemainingSecondsFollowTheServerClock) {
    bool done = false;
    // The expected values below are offsets from the backend's clock, so initialization has to
    // finish before they are asked for.
    TournamentManager::Init([&] { done = true; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    struct Case {
        TournamentState state;
        std::int64_t start, end, remaining;
    };
    // A pending run counts down to its start (90, not 900), a running one to its end (300). A
    // running one past its end gives 0 rather than -10, and a completed one gives 0 although its
    // end lies ahead.
    for (const Case c : {Case{TournamentState::Pending, kServerTime + 90, kServerTime + 900, 90},
                         Case{TournamentState::Running, kServerTime - 100, kServerTime - 10, 0},
                         Case{TournamentState::Completed, kServerTime - 100, kServerTime + 900, 0},
                         Case{TournamentState::Running, kServerTime - 100, kServerTime + 300, 300}}) {
        const Tournament tournament(TournamentData{12, 3, c.start, c.end, c.state});
        EXPECT_EQ(tournament.GetRemainingSeconds(), c.remaining) << static_cast<int>(c.state);
    }
}

TEST_F(TournamentObjectsTest, JoinAndClaimOrderTheirEventAndCallback) {
    std::vector<std::string> order;
    // Both handlers refer to the local list, so they must be removed before the test returns.
    const auto joinedToken = Tournament::OnTournamentJoined.Add([&] { order.push_back("joined event"); });
    const auto claimedToken = TournamentResult::OnTournamentClaimed.Add(
        [&](int t, int s) { order.push_back("claimed event " + std::to_string(t) + "/" + std::to_string(s)); });

    EXPECT_EQ(Outcome([&](auto, auto err) { Make(TournamentState::Pending, false)->Join({}, err, 0); }),
              "Tournament is not in a running state.");
    auto tournament = Make(TournamentState::Running, false);
    // Neither join yields 99, so the 1 and the later 0 must have been set by the callbacks.
    std::size_t boardSize = 99;
    tournament->Join(
        [&](auto board) {
            order.push_back("join response");
            boardSize = board.size();
        },
        {}, 4);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 2; }));
    EXPECT_TRUE(tournament->HasJoined);
    EXPECT_EQ(boardSize, 1u);
    // Index 0 also shows that the refused pending join sent nothing, since its segment was 0.
    EXPECT_EQ(backend.Calls("/tournament/join")[0].body["segment_id"], 4);

    // An empty 201: joined, with no board.
    backend.Script("/tournament/join").Reply(201);
    auto second = Make(TournamentState::Running, false, 14);
    // This callback adds nothing to the list; the third entry is the event, which comes before the
    // response. Hence the two extra frames before the board size is read.
    second->Join([&](auto board) { boardSize = board.size(); }, {}, 0);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    app.RunFrames(2, 0);
    EXPECT_TRUE(second->HasJoined);
    EXPECT_EQ(boardSize, 0u);

    EXPECT_EQ(Outcome([&](auto ok, auto err) {
                  std::make_shared<TournamentResult>(TournamentData{7, 5, 1, 2, TournamentState::Running})->Claim(ok, err);
              }),
              "Tournament is not completed.");
    EXPECT_TRUE(backend.Calls("/tournament/result/claim").empty());
    auto result = std::make_shared<TournamentResult>(TournamentData{7, 5, 1, 2, TournamentState::Completed});
    result->Claim([&] { order.push_back("claim response"); }, {});
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 5; }));
    // The two calls differ in order: a join raises its event before it answers, a claim answers
    // first and raises its event afterwards.
    EXPECT_EQ(order, (std::vector<std::string>{"joined event", "join response", "joined event", "claim response",
                                               "claimed event 7/5"}));
    Tournament::OnTournamentJoined.Remove(joinedToken);
    TournamentResult::OnTournamentClaimed.Remove(claimedToken);
}

TEST_F(TournamentObjectsTest, AReplyForAnObjectNobodyHoldsCallsNothing) {
    bool called = false;
    auto tournament = Make(TournamentState::Running, true);
    tournament->Join([&](auto) { called = true; }, [&](auto) { called = true; }, 0);
    tournament->AddScore(10, [&] { called = true; }, [&](auto) { called = true; });
    tournament.reset();
    // Waiting for both recorded requests proves that they went out after the object was released;
    // without it, silence from the callbacks would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return backend.Calls("/tournament/join").size() == 1 &&
                                       backend.Calls("/tournament/score").size() == 1; }));
    app.RunFrames(20, 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(Tournament::OnTournamentJoined.Count(), 0u);
}

TEST_F(TournamentObjectsTest, TheInitialConfigurationIsReadUnfilteredWithItsErrors) {
    QuorvaneSocial::Tournament::Network::TournamentManagerOps ops;
    std::vector<std::string> seen;
    const auto record = [&](QuorvaneSocial::Tournament::Network::TournamentManagerOps::InitResponse response) {
        seen.push_back(std::to_string(response.responseCode) + " " +
                       (response.data ? std::to_string(response.data->tournaments.size()) + "/" +
                                            std::to_string(response.data->playerTournaments.size())
                                      : "none"));
    };
    const auto error = [&](const std::string& e) { seen.push_back(e); };
    // The three replies serve the three runs in order. The bare 7 is no object and is left out of
    // the count, hence "1/1" for a list of two player entries.
    backend.Script("/tournament/init")
        .Reply(200, R"({"tournaments":[{"id":12,"schedule_id":3,"state":1}],"player_tournaments":[{"id":5}, 7]})")
        .Reply(204)
        .Reply(500, FakeSocialBackend::TournamentEndedBody);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Run(ops.GetTournamentInitialConfig(record, error)));
    // A 204 reaches the response callback with its code and no data; only the 500 goes to the
    // error callback.
    EXPECT_EQ(seen, (std::vector<std::string>{"200 1/1", "204 none", "Error 4003: Tournament has ended"}));
}
