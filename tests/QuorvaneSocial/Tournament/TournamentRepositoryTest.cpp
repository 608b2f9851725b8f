/*
 * Checks the layer between the backend and the stored copies: reads keep what arrives and
 * otherwise answer from the copy, a score the backend did not take goes to a queue for its run,
 * and a sync sends that queue as one batch. Cases script replies, make a call, pump frames until
 * its outcome is in, then compare callbacks, preferences and recorded requests. Queue contents are
 * read straight from the preferences, because asking the store for a queue puts its key back into
 * the index. The static in-flight flag of a run tells the sync cases when a batch is over.
 */
#include "QuorvaneSocial/Tournament/TournamentRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"
#include "engine/PlayerPrefs.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Tournament::TournamentDataStore;
using QuorvaneSocial::Tournament::TournamentRepository;
using QuorvaneSocial::Tournament::TournamentsResponse;
using QuorvaneSocial::Tournament::Model::TournamentBoardResponse;
using engine::PlayerPrefs;
using testsupport::FakeSocialBackend;
using Json = nlohmann::json;

namespace {

// Has to match the key the store writes, tournament id first and then schedule id. With any other
// spelling the helpers below would read an empty queue and find no index entry.
const std::string kQueue = "OfflineScores_Tournament_12_3";
// This is 3832 seconds ahead of the 1798761600 that the fake backend reports, so a time in an
// answer shows which clock it came from. The 100 ms drop out in the division by 1000.
constexpr std::int64_t kNowMs = 1798765432100;  // the device's clock: Unix second 1798765432

// A reply a four-digit status line, which no HTTP library writes.
const std::string kFourDigitReply = std::string("HTTP/1.1 4003 Tournament has ended\r\nContent-Type: application/json\r\n") +
                                    "Content-Length: 48\r\nConnection: close\r\n\r\n" +
                                    FakeSocialBackend::TournamentEndedBody;

class TournamentRepositoryTest : public tournamenttest::TournamentTest {
protected:
    TournamentRepositoryTest() { clock.SetUtcNowMs(kNowMs); }

    // The queue of (12, 3) as stored, without asking the store (which would index it).
    static std::vector<std::pair<int, std::int64_t>> Queue() {
        std::vector<std::pair<int, std::int64_t>> queue;
        // A key that was deleted or never written reads as an empty array, so both count as an
        // empty queue.
        const Json stored = Json::parse(PlayerPrefs::GetString(kQueue, "[]"));
        for (const Json& entry : stored) queue.emplace_back(entry["Score"], entry["Timestamp"]);
        return queue;
    }
    static std::vector<int> QueuedScores() {
        std::vector<int> scores;
        for (const auto& entry : Queue()) scores.push_back(entry.first);
        return scores;
    }
    // A plain substring search: cases here must not queue scores for a run whose key merely begins
    // the same way, such as one ending in 12_30.
    static bool Indexed() {
        return PlayerPrefs::GetString("OfflineScores_KeyIndex", "").find(kQueue) != std::string::npos;
    }
    // Reads the fake's own state, which a scripted reply does not touch, so it shows only scores
    // the fake handled by itself.
    std::vector<int> Received() {
        return backend.WithState([](FakeSocialBackend::State& s) { return s.tournaments.ScoresOf(12, 3); });
    }
    std::size_t Batches() { return backend.Calls("/tournament/scores").size(); }

    // Runs one read and insists on exactly one answer. The two frames after the first answer give
    // a second one time to arrive, for instance from the copy after the backend has already
    // answered. The type has to be named by the caller, since it cannot be deduced from a lambda.
    template <typename R>
    std::shared_ptr<R> Answer(const std::function<void(TournamentRepository::Answer<R>)>& read) {
        int calls = 0;
        std::shared_ptr<R> answer;
        read([&](std::shared_ptr<R> r) {
            ++calls;
            answer = std::move(r);
        });
        EXPECT_TRUE(PumpUntil([&] { return calls > 0; }));
        app.RunFrames(2);
        EXPECT_EQ(calls, 1);
        return answer;
    }
    std::shared_ptr<TournamentsResponse> Tournaments() {
        return Answer<TournamentsResponse>([&](auto answer) { repository.GetTournaments(std::move(answer)); });
    }
    std::shared_ptr<TournamentBoardResponse> Board(int tournamentId = 12) {
        return Answer<TournamentBoardResponse>(
            [&](auto answer) { repository.GetBoard(tournamentId, 3, std::move(answer)); });
    }

    // Lists rather than single values, so that a callback called twice, or a success together with
    // an error, becomes visible.
    struct ScoreOutcome {
        std::vector<int> successes;
        std::vector<std::string> errors;
    };
    ScoreOutcome AddScore(int score) {
        ScoreOutcome outcome;
        repository.AddScore(12, 3, score, [&](int added) { outcome.successes.push_back(added); },
                            [&](const std::string& e) { outcome.errors.push_back(e); });
        // Either kind of outcome ends the wait; the frames after it leave room for an unwanted
        // second one.
        EXPECT_TRUE(PumpUntil([&] { return outcome.successes.size() + outcome.errors.size() > 0; }));
        app.RunFrames(2);
        return outcome;
    }

    // Syncs and waits until the sync has its outcome.
    void SyncAndWait() {
        repository.SyncOfflineScores(12, 3);
        // The flag must be up as soon as the call returns; otherwise the wait below could end
        // before the sync had begun. A failed assertion here leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(TournamentRepository::IsSyncInFlight(12, 3));
        ASSERT_TRUE(PumpUntil([&] { return !TournamentRepository::IsSyncInFlight(12, 3); }));
    }

    TournamentRepository repository;
    TournamentDataStore& store = TournamentDataStore::Instance();
};

}  // namespace

TEST_F(TournamentRepositoryTest, ReadsKeepWhatArrivesAndOtherwiseAnswerFromTheCopyWithTheDeviceTime) {
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    const auto nothingStored = Tournaments();
    ASSERT_NE(nothingStored, nullptr);
    EXPECT_TRUE(nothingStored->tournaments.empty());
    EXPECT_EQ(nothingStored->serverTime, kNowMs / 1000);
    // The empty answer made for want of a copy must not be stored as if the backend had sent it.
    EXPECT_FALSE(PlayerPrefs::HasKey(TournamentDataStore::TournamentResponseDataStoreKey));

    backend.Install(QuorvaneEnvironment::Production);
    const auto online = Tournaments();
    ASSERT_EQ(online->tournaments.size(), 1u);
    EXPECT_EQ(online->serverTime, 1798761600) << "the backend's clock";
    EXPECT_EQ(store.GetTournaments()->ToJson(), online->ToJson());

    // One reply for each turn of the loop, in this order. None of them brings a list, so each turn
    // has to fall back to the copy stored above.
    backend.Script("/tournament/all").Reply(500, FakeSocialBackend::TournamentEndedBody).Reply(201).Reply(204);
    // Moving the clock makes a time worked out afresh differ from one worked out earlier: the
    // answers must say 1798765437.
    clock.SetUtcNowMs(kNowMs + 5000);
    for (const char* outcome : {"500", "empty 201", "204"}) {
        SCOPED_TRACE(outcome);
        const auto fromCopy = Tournaments();
        EXPECT_EQ(fromCopy->ToJson()["tournaments"], online->ToJson()["tournaments"]);
        EXPECT_EQ(fromCopy->serverTime, kNowMs / 1000 + 5) << "the device's clock, not the stored one";
        // Compares pointers: the answer carries the device's time, so it must not be the store's
        // own object, whose time is the backend's.
        EXPECT_NE(fromCopy, store.GetTournaments());
    }

    // Boards are kept per run.
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.joins.push_back({"user-1", 12, 3, 0}); });
    const auto board = Board();
    ASSERT_EQ(board->boardPlayers.size(), 1u);
    EXPECT_EQ(board->boardPlayers[0].playerName, "Ann");
    // The 201 serves the first read below. The second has two drops scripted, so that another try
    // on a new connection would be dropped as well.
    backend.Script("/tournament/get_board").Reply(201).Drop().Drop();
    EXPECT_EQ(Board()->ToJson(), board->ToJson()) << "an empty 201";
    EXPECT_EQ(Board()->ToJson(), board->ToJson()) << "a dropped connection";
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    EXPECT_TRUE(Board(13)->boardPlayers.empty()) << "no copy of another run";

    // Neither list has been fetched in this case and the backend refuses, so both reads must give
    // an object with an empty list, not null.
    const auto mine = Answer<QuorvaneSocial::Tournament::MyTournamentsResponse>(
        [&](auto answer) { repository.GetMyTournaments(std::move(answer)); });
    const auto results = Answer<QuorvaneSocial::Tournament::MyTournamentResultsResponse>(
        [&](auto answer) { repository.GetMyTournamentResults(std::move(answer)); });
    ASSERT_TRUE(mine && results);
    EXPECT_TRUE(mine->myTournamentIds.empty() && results->myTournamentResults.empty());
}

TEST_F(TournamentRepositoryTest, AReadAnswersOnceEvenWhenItsCallbackThrows) {
    int calls = 0;
    repository.GetTournaments([&](std::shared_ptr<TournamentsResponse>) {
        // Counted before the throw, so that a second call would be seen even though no call
        // returns normally.
        ++calls;
        throw std::runtime_error("host failed");
    });
    ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
    app.RunFrames(3);
    EXPECT_EQ(calls, 1) << "the request layer's report of the throw must not answer again";
}

TEST_F(TournamentRepositoryTest, JoinClaimMatchAndListPassTheirOutcomesThrough) {
    std::vector<std::string> seen;
    const auto onError = [&](const std::string& e) { seen.push_back("error: " + e); };
    // The count is a running total, not an increase. As the size must match it exactly, an extra
    // answer would carry the list past a later mark. A failed assertion leaves only this lambda,
    // which is why the size is asserted once more before the entries are indexed.
    const auto wait = [&](std::size_t count) {
        ASSERT_TRUE(PumpUntil([&] { return seen.size() == count; }));
    };
    repository.JoinTournament(12, 3, 2, [&](auto r) { seen.push_back(tournamenttest::Summary(r)); }, onError);
    wait(1);
    // Used up by the next two joins in turn: the empty 201 is a success with a null board, the 500
    // an error with the backend's code and message.
    backend.Script("/tournament/join").Reply(201).Reply(500, FakeSocialBackend::TournamentEndedBody);
    repository.JoinTournament(12, 3, 2, [&](auto r) { seen.push_back(r ? "data" : "null"); }, onError);
    wait(2);
    repository.JoinTournament(12, 3, 2, [&](auto) { seen.push_back("answered"); }, onError);
    wait(3);
    repository.ClaimTournament(12, 3, [&] { seen.push_back("claimed"); }, onError);
    wait(4);
    repository.AddMatch(12, 3, std::nullopt, [&] { seen.push_back("match added"); }, onError);
    wait(5);
    const auto listed = [&](std::vector<QuorvaneSocial::Tournament::Model::TournamentMatchItem> matches) {
        seen.push_back("matches " + std::to_string(matches.size()));
    };
    repository.ListMatches(12, 3, listed, onError);
    wait(6);
    // For a list, an empty 201 means no matches rather than an error or a null.
    backend.Script("/tournament/list_matches").Reply(201);
    repository.ListMatches(12, 3, listed, onError);
    wait(7);
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    repository.ClaimTournament(12, 3, [&] { seen.push_back("claimed"); }, onError);
    wait(8);
    app.RunFrames(3);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_NE(seen[0].find(R"({"board_players":[{"player_name":"Ann")"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1], "null");
    EXPECT_EQ(seen[2], "error: Error 4003: Tournament has ended");
    EXPECT_EQ(seen[3], "claimed");
    EXPECT_EQ(seen[4], "match added");
    EXPECT_EQ(seen[5], "matches 1");
    EXPECT_EQ(seen[6], "matches 0");
    EXPECT_EQ(seen[7].rfind("error: ", 0), 0u);
    EXPECT_GT(seen[7].size(), std::string("error: ").size()) << "the transport's text";
    // The refused claim never reached the backend, and it was not kept for later either: the check
    // below finds no queue for this run.
    EXPECT_EQ(backend.WithState([](FakeSocialBackend::State& s) { return s.tournaments.claims.size(); }), 1u);
    EXPECT_FALSE(PlayerPrefs::HasKey(kQueue));
}

TEST_F(TournamentRepositoryTest, AddScoreIsAcceptedUnlessTheRunHasEndedAndQueuesWhatTheBackendDidNotTake) {
    // The expected outcome of adding 90 to a run whose queue already holds one older score, 1. An
    // empty queueAfter also means that the key has left the index.
    struct Case {
        const char* name;
        std::function<void()> script;
        std::vector<int> successes;
        std::vector<std::string> errors;
        std::vector<int> queueAfter;  // the queue held [1] before
    };
    // Three outcomes are told apart. A success answers with the counted number, or with the
    // submitted 90 when the reply names none, and leaves the older 1 queued. An ended run answers
    // with an error and drops the whole queue, the older score included. Any other failure still
    // answers 90 as a success and queues it behind the 1.
    const std::vector<Case> cases = {
        {"counted", [] {}, {90}, {}, {1}},
        {"counted otherwise", [&] { backend.Script("/tournament/score").Reply(200, R"({"added_score":150})"); },
         {150}, {}, {1}},
        {"an empty 201", [&] { backend.Script("/tournament/score").Reply(201); }, {90}, {}, {1}},
        {"a 204", [&] { backend.Script("/tournament/score").Reply(204); }, {90}, {}, {1}},
        {"ended, said by the body of a 500",
         [&] { backend.Script("/tournament/score").Reply(500, FakeSocialBackend::TournamentEndedBody); },
         {}, {"Tournament has ended"}, {}},
        {"ended, by the backend's own state",
         [&] { backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.runs[0].state = 2; }); },
         {}, {"Tournament has ended"}, {}},
        {"another 500", [&] { backend.Script("/tournament/score").Reply(500, R"({"error_code":1,"msg":"busy"})"); },
         {90}, {}, {1, 90}},
        {"a 400 without a body", [&] { backend.Script("/tournament/score").Reply(400); }, {90}, {}, {1, 90}},
        {"a four-digit status, which the transport refuses",
         [&] { backend.Script("/tournament/score").Raw(kFourDigitReply); }, {90}, {}, {1, 90}},
        {"refused", [&] { backend.InstallRefusing(QuorvaneEnvironment::Production); }, {90}, {}, {1, 90}},
        {"timed out",
         [&] {
             // Shortens the wait for the hanging reply. It has to be set in the script, because
             // the loop resets the remote configuration before each case.
             SetRemote("tournament_add_score_timeout", "1");
             backend.Script("/tournament/score").Hang();
         },
         {90}, {}, {1, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same ground whatever the one before it did: a refusing backend
        // is replaced, the run goes from state 2 back to 1, the shortened timeout is dropped and
        // the queue holds just the 1. The script runs last, or these steps could undo it.
        backend.Install(QuorvaneEnvironment::Production);
        backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.runs[0].state = 1; });
        RemoteConfig::ResetForTests();
        PlayerPrefs::DeleteAll();
        store.SaveOfflineScore(12, 3, 1);
        c.script();
        const ScoreOutcome outcome = AddScore(90);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(QueuedScores(), c.queueAfter);
        EXPECT_EQ(Indexed(), !c.queueAfter.empty());
    }
    // Looks at what the last case, the timeout, left behind: its queue is [1, 90], so the last
    // entry is the 90.
    EXPECT_EQ(Queue().back().second, kNowMs / 1000) << "queued with the device's Unix second";
}

TEST_F(TournamentRepositoryTest, ASyncSendsTheQueueOnceAndKeepsOrDropsItByTheOutcome) {
    // A queue is kept when the backend may still take it later, and dropped once it was counted or
    // the run has ended. Only the broken connection writes a log line; a 400 or 500 keeps the
    // queue silently.
    struct Case {
        const char* name;
        std::function<void()> script;
        bool kept;
        std::size_t logLines;
    };
    const std::vector<Case> cases = {
        {"counted", [] {}, false, 0},
        {"an empty 201", [&] { backend.Script("/tournament/scores").Reply(201); }, false, 0},
        {"a 500", [&] { backend.Script("/tournament/scores").Reply(500, R"({"error_code":1,"msg":"busy"})"); }, true,
         0},
        {"a 400", [&] { backend.Script("/tournament/scores").Reply(400); }, true, 0},
        {"ended", [&] { backend.Script("/tournament/scores").Reply(500, FakeSocialBackend::TournamentEndedBody); },
         false, 0},
        {"dropped", [&] { backend.Script("/tournament/scores").Drop().Drop(); }, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        console.Clear();
        store.SaveOfflineScore(12, 3, 5);
        // The second score is made one second later, so the batch must carry 1798765432 and
        // 1798765433: each score is sent with the time it was queued, not the time of the sync.
        clock.SetUtcNowMs(kNowMs + 1000);
        store.SaveOfflineScore(12, 3, 6);
        clock.SetUtcNowMs(kNowMs);
        c.script();
        SyncAndWait();
        // Takes the newest batch, since earlier cases have already sent theirs.
        const Json batch = backend.Calls("/tournament/scores").back().body["player_scores"];
        EXPECT_EQ(batch, Json::parse(R"([{"score":5,"date":1798765432,"online":false},
                                         {"score":6,"date":1798765433,"online":false}])"));
        EXPECT_EQ(QueuedScores(), (c.kept ? std::vector<int>{5, 6} : std::vector<int>{}));
        EXPECT_EQ(Indexed(), c.kept);
        EXPECT_EQ(TournamentLines().size(), c.logLines);
    }
    // The console was last cleared at the start of the dropped case, so this is that case's line.
    EXPECT_EQ(TournamentLines()[0].rfind("<TOURNAMENT> Failed to sync scores for Tournament 12: ", 0), 0u)
        << TournamentLines()[0];

    // Refused: kept, with one line; an empty queue sends nothing at all.
    console.Clear();
    // The queue still holds the 5 and 6 that the dropped case kept.
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    const std::size_t sent = Batches();
    repository.SyncOfflineScores(12, 3);
    ASSERT_TRUE(PumpUntil([&] { return TournamentLines().size() == 1; }));
    EXPECT_EQ(QueuedScores(), (std::vector<int>{5, 6}));
    backend.Install(QuorvaneEnvironment::Production);
    store.DeleteOfflineScores(12, 3);
    // With the backend up again, an unchanged number of batches can only be due to the empty
    // queue.
    repository.SyncOfflineScores(12, 3);
    app.RunFrames(5);
    EXPECT_EQ(Batches(), sent);
    EXPECT_EQ(Received(), (std::vector<int>{5, 6})) << "counted once, by the first case";
}

TEST_F(TournamentRepositoryTest, OneSyncPerRunIsInFlightAndItTakesOnlyTheScoresItSent) {
    store.SaveOfflineScore(12, 3, 5);
    store.SaveOfflineScore(12, 3, 6);

    // Asked for twice in a frame, and again while held: one batch.
    backend.Script("/tournament/scores").Hold(200, R"({"added_score":11})");
    repository.SyncOfflineScores(12, 3);
    repository.SyncOfflineScores(12, 3);
    // The batch has to be at the server before another score is queued; only then is it certain
    // that the batch was made up without it.
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    repository.SyncOfflineScores(12, 3);
    app.RunFrames(5);
    EXPECT_EQ(Batches(), 1u);
    // A score queued while the batch is out stays for the next sync.
    store.SaveOfflineScore(12, 3, 7);
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] { return !TournamentRepository::IsSyncInFlight(12, 3); }));
    // The reply takes out the 5 and 6 it answers for and leaves the rest, so the run also has to
    // stay in the index.
    EXPECT_EQ(QueuedScores(), std::vector<int>{7});
    EXPECT_TRUE(Indexed());

    // The queue deleted and filled again, with an equal score, while a batch is out:
    // the new score is no score that batch carried.
    backend.Script("/tournament/scores").Hold();
    repository.SyncOfflineScores(12, 3);
    ASSERT_TRUE(PumpUntil([&] { return backend.Server().HeldCount() == 1; }));
    store.DeleteOfflineScores(12, 3);
    // Equal to the score under way in value and, as this case never sets the clock, in time too.
    // Content alone cannot tell them apart, so a reply that removed by comparing would lose the
    // new one.
    store.SaveOfflineScore(12, 3, 7);
    backend.Server().Release();
    ASSERT_TRUE(PumpUntil([&] {
        // Nothing until the held one is over. (Once the third is sent, no more: asking
        // for a queue puts its key back into the index.)
        if (Batches() < 3) repository.SyncOfflineScores(12, 3);
        return Batches() == 3;
    }));
    // Index 2 is the third batch, after [5, 6] and the first 7. It must exist: the second reply
    // was not allowed to take the new score with it.
    EXPECT_EQ(backend.Calls("/tournament/scores")[2].body["player_scores"][0]["score"], 7);
    ASSERT_TRUE(PumpUntil([&] { return !TournamentRepository::IsSyncInFlight(12, 3); }));
    EXPECT_FALSE(Indexed());
    EXPECT_EQ(Received(), (std::vector<int>{7})) << "only the last batch reached the state (the others were scripted)";
    repository.SyncOfflineScores(12, 3);
    app.RunFrames(5);
    EXPECT_EQ(Batches(), 3u) << "nothing left to send";
}
