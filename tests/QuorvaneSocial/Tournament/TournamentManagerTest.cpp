/*
 * Drives the tournament manager against a fake backend under virtual time and checks what it
 * requests, when it does so and which changes it announces. Init makes one fetch and starts a loop
 * that makes its own first fetch and then repeats at an interval. The tests alter the fake's runs,
 * joins and results between turns, then look at the request counts, the update event and the
 * identity of the tournament objects. Waiting goes through the settle helpers, because a count
 * taken while a fetch is in flight would depend on timing.
 */
#include "QuorvaneSocial/TournamentManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"
#include "engine/PlayerPrefs.h"

using QuorvaneSocial::TournamentManager;
using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Tournament::Tournament;
using QuorvaneSocial::Tournament::TournamentData;
using QuorvaneSocial::Tournament::TournamentDataStore;
using QuorvaneSocial::Tournament::TournamentResult;
using QuorvaneSocial::Tournament::TournamentState;
using testsupport::FakeSocialBackend;
using RunOnOffer = FakeSocialBackend::TournamentRun;

namespace {

constexpr std::int64_t kServerTime = 1798761600;  // the fake's clock

class TournamentManagerTest : public tournamenttest::TournamentTest {
protected:
    TournamentManagerTest() {
        // Subscribed before a test can call Init, so the tests that expect zero updates would
        // notice an event raised by the initial fetch.
        updatedToken = TournamentManager::OnTournamentsUpdated().Add([this] { ++updates; });
    }

    void SetRuns(std::vector<RunOnOffer> runs) {
        backend.WithState([&](FakeSocialBackend::State& s) { s.tournaments.runs = std::move(runs); });
    }
    std::size_t CallsOf(const std::string& path) const { return backend.Calls("/tournament/" + path).size(); }
    std::size_t AllCalls() const {
        std::size_t total = 0;
        // Sums the tournament endpoints, so that a test can show that no request of these kinds
        // went out by comparing two totals.
        for (const char* path : {"all", "mine", "result", "get_board", "scores", "score", "join"}) total += CallsOf(path);
        return total;
    }
    // Init, and the loop's first fetch, each with its chain.
    void InitAndSettle() {
        bool done = false;
        TournamentManager::Init([&] { done = true; });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        // The callback marks the end of Init's own fetch; the loop's first one may still be
        // running, and leaving it would make later counts uncertain.
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(PumpUntil([] { return !TournamentManager::Service().IsFetchInFlight(); }));
        // The extra frames let work that was put off until the fetch ended run before the caller
        // counts.
        app.RunFrames(3, 0);
    }
    // Moves virtual time to the next loop turn and waits for its fetch.
    void NextCycle(double seconds = 30.0) {
        app.RunFor(seconds);
        Settle();
    }
    std::shared_ptr<Tournament> Only() {
        const auto list = TournamentManager::GetTournaments();
        EXPECT_TRUE(list && list->size() == 1);
        // Null when the list is missing or empty, so callers that go on to use the object should
        // assert it first.
        return list && !list->empty() ? list->front() : nullptr;
    }

    int updates = 0;
    engine::StaticEvent<>::Token updatedToken = 0;
};

}  // namespace

TEST_F(TournamentManagerTest, GettersBeforeInitLogAndAnEmptyFirstListCompletesWithoutMineOrResults) {
    EXPECT_FALSE(TournamentManager::GetTournaments().has_value());
    EXPECT_EQ(TournamentManager::GetTournamentById(12), nullptr);
    EXPECT_EQ(TournamentManager::GetTournamentResultById(12), nullptr);
    // One line for each of the three getters above, which answer with no value or null instead of
    // failing.
    EXPECT_EQ(console.Count(engine::LogType::Error, "TournamentManager is not initialized."), 3u);
    EXPECT_EQ(console.Count(engine::LogType::Error, "SocialTournament"), 3u);

    SetRuns({});
    InitAndSettle();
    EXPECT_EQ(CallsOf("all"), 2u) << "Init's fetch and the loop's first";
    EXPECT_EQ(CallsOf("mine"), 0u);
    EXPECT_EQ(CallsOf("result"), 0u);
    ASSERT_TRUE(TournamentManager::GetTournaments().has_value());
    EXPECT_TRUE(TournamentManager::GetTournaments()->empty());
    EXPECT_EQ(updates, 0);
}

TEST_F(TournamentManagerTest, MergesKeepObjectsAndRaiseTheEventOnlyForLaterChanges) {
    backend.WithState([](FakeSocialBackend::State& s) {
        s.tournaments.joins.push_back({"user-1", 12, 3, 0});
        // Id 7 comes with schedules 3, 5 and 5. The higher schedule wins, and of its two rows the
        // one starting at 1 is preferred to the one starting at 3, wherever they stand in the
        // list.
        s.tournaments.results["user-1"] = {{7, 3, 1, 2, 2}, {7, 5, 1, 2, 2}, {8, 1, 1, 2, 2}, {7, 5, 3, 4, 2}};
    });
    InitAndSettle();
    EXPECT_EQ(CallsOf("mine"), 1u);
    EXPECT_EQ(CallsOf("result"), 1u);
    EXPECT_EQ(CallsOf("get_board"), 1u) << "the joined run's board";
    EXPECT_EQ(updates, 0) << "not for the initial fetch";
    // Held over the following turns, so the later comparisons test that the manager updates this
    // very object and does not put a new one in its place.
    const auto held = Only();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->HasJoined);
    const auto best = TournamentManager::GetTournamentResultById(7);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->TournamentData.scheduleID, 5);
    EXPECT_EQ(best->TournamentData.startDateUnix, 1) << "the earliest among equal schedules";
    const auto result8 = TournamentManager::GetTournamentResultById(8);

    NextCycle();
    EXPECT_EQ(updates, 0) << "an unchanged list";
    // The count stays at one, so an unchanged list does not lead to another request for the
    // player's tournaments.
    EXPECT_EQ(CallsOf("mine"), 1u);

    // The end date moves: once, on the same object; an empty my-tournaments list keeps HasJoined.
    backend.WithState([](FakeSocialBackend::State& s) {
        s.tournaments.runs[0].endDate += 100;
        s.tournaments.joins.clear();
    });
    NextCycle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Only(), held);
    EXPECT_EQ(held->EndTime(), 1798769999 + 100);
    EXPECT_TRUE(held->HasJoined);
    EXPECT_EQ(TournamentManager::GetTournamentResultById(8), result8) << "a result kept by id and schedule";

    // A schedule change: same object, HasJoined cleared, the old schedule's queue dropped unsent.
    TournamentDataStore::Instance().SaveOfflineScore(12, 3, 40);
    // Tournament 12 moves from schedule 3 to 4, which leaves the score queued above for 12/3
    // without a run to belong to.
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.runs[0].scheduleId = 4; });
    NextCycle();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(Only(), held);
    EXPECT_EQ(held->TournamentData.scheduleID, 4);
    EXPECT_FALSE(held->HasJoined);
    EXPECT_TRUE(TournamentDataStore::Instance().GetAllOfflineScoreTournaments().empty());
    EXPECT_EQ(CallsOf("scores"), 0u);

    // A vanished run is Completed in place and no longer listed.
    SetRuns({{20, 1, kServerTime, kServerTime + 999, 1}});
    NextCycle();
    EXPECT_EQ(updates, 3);
    // The test's own pointer keeps the object readable after it has left the list, and so its
    // final state can be checked.
    EXPECT_EQ(held->TournamentData.tournamentState, TournamentState::Completed);
    EXPECT_EQ(TournamentManager::GetTournamentById(12), nullptr);
    ASSERT_NE(TournamentManager::GetTournamentById(20), nullptr);
}

TEST_F(TournamentManagerTest, JoinAndClaimRaiseTheEventAfterTheirReplies) {
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.results["user-1"] = {{7, 5, 1, 2, 2}}; });
    InitAndSettle();
    const auto tournament = Only();
    ASSERT_FALSE(tournament->HasJoined);
    bool joined = false;
    tournament->Join([&](auto) { joined = true; }, {}, 0);
    // The event comes last: by then the success callback has run, HasJoined is set and the
    // player's tournaments have been asked for a second time, as the next checks show.
    ASSERT_TRUE(PumpUntil([&] { return updates == 1; }));
    EXPECT_TRUE(joined);
    EXPECT_TRUE(tournament->HasJoined);
    EXPECT_EQ(CallsOf("mine"), 2u);
    // The board request can follow the event, so it is waited for separately and not expected at
    // once.
    ASSERT_TRUE(PumpUntil([&] { return CallsOf("get_board") == 1; }));

    const auto result = TournamentManager::GetTournamentResultById(7);
    ASSERT_NE(result, nullptr);
    // Both callbacks are left empty; the claim must still go through, raise the event and take the
    // result off the list.
    result->Claim({}, {});
    ASSERT_TRUE(PumpUntil([&] { return updates == 2; }));
    EXPECT_EQ(TournamentManager::GetTournamentResultById(7), nullptr) << "the claimed result is no longer listed";
}

TEST_F(TournamentManagerTest, LoopWaitsByTheNearestEndOnUnscaledTime) {
    struct Case {
        std::int64_t endsAfter;
        double wait;
    };
    // A run ending in 20 s shortens the wait to 5 s. One ending in 40 s keeps it at 30 s, and so
    // does one that ended 10 s ago, which must not hold the loop at the short interval.
    for (const Case c : {Case{20, 5}, Case{40, 30}, Case{-10, 30}}) {
        SCOPED_TRACE("ends after " + std::to_string(c.endsAfter));
        TournamentManager::ResetForTests();
        SetRuns({{12, 3, kServerTime - 100, kServerTime + c.endsAfter, 1}});
        // With scaled time at a standstill, a loop that waited on it would not come round again.
        app.SetTimeScale(0);
        // The fake's call count carries over from case to case, so the expectations are relative
        // to this value.
        const std::size_t before = CallsOf("all");
        InitAndSettle();
        for (int cycle = 1; cycle <= 3; ++cycle) {
            // With a wait of 5 s, the first cycle runs 4.9 s and then 0.2 s, ending 0.1 s past the
            // turn. Later cycles start from there, so they run 4.8 s to stand again 0.1 s before
            // the next turn.
            app.RunFor(c.wait - (cycle == 1 ? 0.1 : 0.2));  // 0.1 s before the turn
            EXPECT_EQ(CallsOf("all"), before + 1 + cycle) << "cycle " << cycle << " not yet";
            NextCycle(0.2);
            EXPECT_EQ(CallsOf("all"), before + 2 + cycle) << "cycle " << cycle;
        }
    }
}

TEST_F(TournamentManagerTest, OneLoopAndNoFetchWhileOneIsInFlight) {
    InitAndSettle();
    ASSERT_EQ(CallsOf("all"), 2u);
    EXPECT_EQ(TournamentManager::GetServerTime(), kServerTime);
    app.RunFor(2.9);
    // The 2.9 s that have passed count as 2, as the fraction is dropped.
    EXPECT_EQ(TournamentManager::GetServerTime(), kServerTime + 2) << "whole seconds since the update";
    InitAndSettle();  // a second Init fetches but adds no loop
    // A second loop would have brought a first fetch of its own and made this four.
    ASSERT_EQ(CallsOf("all"), 3u);
    NextCycle();
    EXPECT_EQ(CallsOf("all"), 4u);

    const std::string body = R"({"server_time":1798761600,"tournaments":[]})";
    backend.Script("/tournament/all").Hold(200, body);
    app.RunFor(30.0);
    ASSERT_TRUE(PumpUntil([&] { return CallsOf("all") == 5; }));
    // Long enough for three more turns at 30 s, none of which may send a request while the held
    // one is open.
    app.RunFor(95.0);
    EXPECT_EQ(CallsOf("all"), 5u) << "the held fetch is still in flight";
    backend.Server().Release();
    Settle();
    NextCycle();
    EXPECT_EQ(CallsOf("all"), 6u);

}

TEST_F(TournamentManagerTest, NothingRunsAfterTheCoreGoesOrAfterReset) {
    InitAndSettle();
    ASSERT_TRUE(TournamentManager::Service().IsLoopRunning());
    // Drops the game object that carries the core without telling the manager, which has to notice
    // by itself and stop its loop.
    holder.reset();
    core = nullptr;
    const std::size_t sent = AllCalls();
    // Twenty intervals of 30 s, time enough for a surviving loop to give itself away.
    app.RunFor(600.0);
    app.RunFrames(5, 0);
    EXPECT_EQ(AllCalls(), sent);
    EXPECT_FALSE(TournamentManager::Service().IsLoopRunning());

    // Init under a new core starts a loop again.
    auto newHolder = std::make_shared<engine::GameObject>("QuorvaneSDK");
    QuorvaneCore* newCore = newHolder->AddComponent<QuorvaneCore>();
    QuorvaneCore::Instance = newCore;
    backend.Install(QuorvaneEnvironment::Production);
    newCore->userId = "user-1";
    InitAndSettle();
    EXPECT_TRUE(TournamentManager::Service().IsLoopRunning());

    // Init has now run under two cores, yet there is a single handler on each event; a second one
    // would handle a join or a claim twice.
    EXPECT_EQ(Tournament::OnTournamentJoined.Count(), 1u);
    EXPECT_EQ(TournamentResult::OnTournamentClaimed.Count(), 1u);
    TournamentManager::ResetForTests();
    EXPECT_EQ(Tournament::OnTournamentJoined.Count(), 0u);
    EXPECT_EQ(TournamentResult::OnTournamentClaimed.Count(), 0u);
    const std::size_t atReset = AllCalls();
    app.RunFor(600.0);
    app.RunFrames(5, 0);
    EXPECT_EQ(AllCalls(), atReset);
    EXPECT_EQ(updates, 0);
}

TEST_F(TournamentManagerTest, ABadIntervalFromRemoteConfigurationIsTheDefault) {
    for (const char* bad : {"0", "-3", "nan"}) {
        SCOPED_TRACE(bad);
        // The reset comes before the new value, so the configuration is read afresh and not kept
        // from the previous round.
        TournamentManager::ResetForTests();
        console.Clear();
        SetRemote("tournament_update_interval", bad);
        // Zero, a negative number and a value that is not a number all fall back to 30, with one
        // error line apiece. The ending-soon interval is unaffected.
        EXPECT_EQ(TournamentManager::Service().Config().CheckInterval, 30);
        EXPECT_EQ(TournamentManager::Service().Config().EndingSoonInterval, 5);
        EXPECT_EQ(console.Count(engine::LogType::Error, "tournament_update_interval"), 1u);
    }
    TournamentManager::ResetForTests();
    SetRemote("tournament_ending_soon_update_interval", "2.5");
    // Fractions of a second are accepted as they are.
    EXPECT_EQ(TournamentManager::Service().Config().EndingSoonInterval, 2.5);
}

TEST_F(TournamentManagerTest, WithoutAStoredListNoQueueIsDropped) {
    TournamentDataStore::Instance().SaveOfflineScore(12, 3, 40);
    backend.InstallRefusing(QuorvaneEnvironment::Production);
    InitAndSettle();
    // A failed fetch says nothing about which runs exist, so the queue for 12/3 has to stay;
    // dropping it here would lose the player's score.
    EXPECT_EQ(TournamentDataStore::Instance().GetOfflineScores(12, 3).size(), 1u);

    backend.Install(QuorvaneEnvironment::Production);
    NextCycle();
    // Settling covers the fetch alone, so the sync that follows it needs its own wait before the
    // fake's scores are read.
    ASSERT_TRUE(PumpUntil([] { return !QuorvaneSocial::Tournament::TournamentRepository::IsSyncInFlight(12, 3); }));
    EXPECT_EQ(backend.WithState([](FakeSocialBackend::State& s) { return s.tournaments.ScoresOf(12, 3); }),
              std::vector<int>{40}) << "sent once the list is known";
}
