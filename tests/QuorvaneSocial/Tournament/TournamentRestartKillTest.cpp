/*
 * Kills a process that is scoring offline, again and again, and checks that after a restart the
 * backend receives the stored scores once, in a single batch. The parent joins online to leave
 * copies in a preferences file; in each of twelve rounds a child opens that file and adds rising
 * scores until it is killed, and the parent then counts the queue. The parent closes the file
 * before a child starts and opens it again once the child is dead. Scores run 1, 2, 3 without a
 * gap across rounds, so the final check can derive each value and time from its position.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "QuorvaneSocial/Tournament/TournamentDataStore.h"
#include "QuorvaneSocial/Tournament/TournamentRepository.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"
#include "QuorvaneSocial/TournamentManager.h"
#include "engine/PlayerPrefs.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::TournamentManager;
using QuorvaneSocial::Tournament::TournamentDataStore;
using QuorvaneSocial::Tournament::TournamentRepository;
using engine::PlayerPrefs;
using testsupport::FakeSocialBackend;

namespace {

constexpr std::int64_t kBaseSecond = 1798770000;  // score n is made at this second + n

class TournamentRestartKillTest : public tournamenttest::TournamentTest {
protected:
    // Returns a result instead of asserting, because the child also calls it and has to turn a
    // failure into an exit status.
    bool InitManager() {
        bool done = false;
        TournamentManager::Init([&] { done = true; });
        return app.PumpUntil([&] { return done; }, socialtest::kIoLimit);
    }

    // The child: with the backend down, starts the manager from the stored copies and
    // submits scores next, next + 1 ... through the joined tournament, reporting each
    // from its onResponse, until it is killed.
    [[noreturn]] void ScoreUntilKilled(const std::filesystem::path& file, std::uint32_t next, int reportFd) {
        // Each way out has its own status, 3 to 9, which the parent prints if the child ends by
        // itself. _exit leaves at once, without running exit handlers or static destructors.
        if (!PlayerPrefs::Open(file)) _exit(3);
        TournamentManager::ResetForTests();
        if (!InitManager()) _exit(4);
        const auto tournament = TournamentManager::GetTournamentById(12);
        // The backend is down, so the join flag can only come from the stored copies; without it
        // every score would be refused.
        if (!tournament || !tournament->HasJoined) _exit(5);
        for (std::uint32_t n = next; n < 1000000; ++n) {
            // Score 3 is made at 1798770003250 ms and must be stored as second 1798770003; the 250
            // ms check that the fraction is dropped.
            clock.SetUtcNowMs((kBaseSecond + n) * 1000 + 250);
            bool answered = false;
            tournament->AddScore(
                static_cast<int>(n),
                [&] {
                    // Reported only once the score has been accepted. A kill between storing and
                    // reporting therefore leaves the queue one ahead of the reports.
                    if (!testsupport::ReportNumber(reportFd, n)) _exit(6);
                    answered = true;
                },
                [&](const std::string&) { _exit(7); });
            // The next score waits for this answer, so no more than one can be stored but
            // unreported.
            if (!app.PumpUntil([&] { return answered; }, socialtest::kIoLimit)) _exit(8);
        }
        _exit(9);
    }
};

}  // namespace

TEST_F(TournamentRestartKillTest, ScoresAcceptedOfflineAcrossKillsReachTheBackendOnceAfterARestart) {
    std::uint64_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("TOURNAMENT_KILL_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::cout << "[ seed     ] TOURNAMENT_KILL_SEED=" << seed << std::endl;
    SCOPED_TRACE("TOURNAMENT_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    testsupport::TempDir dir("tournament-restart");
    const std::filesystem::path file = dir / "prefs.db";

    // One online run that joins, which leaves the stored copies behind.
    ASSERT_TRUE(PlayerPrefs::Open(file));
    ASSERT_TRUE(InitManager());
    const auto tournament = TournamentManager::GetTournamentById(12);
    ASSERT_NE(tournament, nullptr);
    bool joined = false;
    tournament->Join([&](auto) { joined = true; }, {}, 0);
    ASSERT_TRUE(PumpUntil([&] { return joined; }));
    // A fetch still running could leave the stored copies incomplete when the file is closed.
    ASSERT_TRUE(PumpUntil([] { return !TournamentManager::Service().IsFetchInFlight(); }));
    app.RunFrames(5, 0);
    PlayerPrefs::Close();
    TournamentManager::ResetForTests();
    backend.InstallRefusing(QuorvaneEnvironment::Production);

    std::uint32_t stored = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Between 0 and 29 reports and then up to 2999 microseconds, so that kills land at many
        // different points of a save.
        const int reportsBeforeKill = static_cast<int>(rng() % 30);
        const auto spin = std::chrono::microseconds(rng() % 3000);
        const std::uint32_t next = stored + 1;
        const testsupport::KilledChild child = testsupport::RunUntilKilled(
            [&](int reportFd) { ScoreUntilKilled(file, next, reportFd); }, reportsBeforeKill, spin);
        ASSERT_TRUE(child.killed) << "the child stopped by itself, status " << child.status;
        // Zero means that this child reported nothing, so the count from the rounds before still
        // holds.
        const std::uint32_t reported = child.lastReported == 0 ? stored : static_cast<std::uint32_t>(child.lastReported);
        ASSERT_TRUE(PlayerPrefs::Open(file));
        const auto queued = static_cast<std::uint32_t>(TournamentDataStore::Instance().GetOfflineScores(12, 3).size());
        // Say 10 were stored and the child reported 11 and 12: 12 or 13 may be queued. 11 would be
        // an accepted score lost, 14 one stored twice.
        ASSERT_TRUE(queued == reported || queued == reported + 1) << queued << " queued, " << reported << " reported";
        stored = queued;
        PlayerPrefs::Close();
    }
    // With an empty queue the restart would have nothing to send, and the checks below would prove
    // nothing.
    if (stored == 0) GTEST_SKIP() << "no round got as far as a score (seed " << seed << ")";

    // The restart, with the backend up; a run that has ended meanwhile loses its queue unsent.
    backend.Install(QuorvaneEnvironment::Production);
    backend.WithState([](FakeSocialBackend::State& s) { s.tournaments.runs.push_back({14, 1, 1, 2, 2}); });
    ASSERT_TRUE(PlayerPrefs::Open(file));
    // Queued before the manager starts, so that the start finds it. If the 77 were sent, the
    // number received would no longer equal the number stored.
    TournamentDataStore::Instance().SaveOfflineScore(14, 1, 77);
    ASSERT_TRUE(InitManager());
    ASSERT_TRUE(PumpUntil([] {
        return !TournamentRepository::IsSyncInFlight(12, 3) && !TournamentManager::Service().IsFetchInFlight();
    }));
    const auto received = backend.WithState([](FakeSocialBackend::State& s) { return s.tournaments.scores; });
    ASSERT_EQ(received.size(), stored);
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].tournamentId, 12);
        // Entry 0 must be score 1, entry 1 score 2 and so on, which rules out a gap, a repeat and
        // a change of order at once.
        EXPECT_EQ(received[i].score, static_cast<int>(i) + 1);
        EXPECT_EQ(received[i].date, kBaseSecond + received[i].score);
        EXPECT_EQ(received[i].batch, 1);
    }
    EXPECT_TRUE(TournamentDataStore::Instance().GetOfflineScores(14, 1).empty());

    const std::size_t fetches = backend.Calls("/tournament/all").size();
    app.RunFor(15.0);  // half a cycle, so no turn falls on a window's edge
    for (int cycle = 0; cycle < 3; ++cycle) {
        app.RunFor(30.0);
        ASSERT_TRUE(PumpUntil([] {
            return !TournamentRepository::IsSyncInFlight(12, 3) && !TournamentManager::Service().IsFetchInFlight();
        }));
    }
    // Three turns of 30 seconds, one fetch in each.
    EXPECT_EQ(backend.Calls("/tournament/all").size(), fetches + 3);
    EXPECT_EQ(backend.Calls("/tournament/scores").size(), 1u) << "later cycles have nothing to send";
    TournamentManager::ResetForTests();
    PlayerPrefs::Close();
}
