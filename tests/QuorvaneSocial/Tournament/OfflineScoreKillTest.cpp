/*
 * Kills a child process again and again while it queues offline tournament scores, then checks
 * that the file left behind holds the accepted ones in order, without a gap or a repeat. The child
 * submits a score, waits for its answer and reports its number; the parent reopens the same
 * preferences file after the kill and compares the queue with the last report. The next round goes
 * on from the length found. Once the rounds are over, a working backend is installed and the queue
 * must arrive as a single batch.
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

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/TournamentRepository.h"
#include "QuorvaneSocial/Tournament/TournamentTestFixture.h"
#include "engine/PlayerPrefs.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

using QuorvaneSocial::QuorvaneEnvironment;
using QuorvaneSocial::Tournament::TournamentRepository;
using engine::PlayerPrefs;
using testsupport::FakeSocialBackend;
using Json = nlohmann::json;

namespace {

const std::string kQueue = "OfflineScores_Tournament_12_3";
constexpr std::int64_t kBaseSecond = 1798770000;  // score n is made at this second + n

std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

class OfflineScoreKillTest : public tournamenttest::TournamentTest {
protected:
    // The child: with the backend down, submits scores next, next + 1 ... one after
    // another and reports each from its onSuccess, the moment the repository calls it
    // accepted, until it is killed.
    [[noreturn]] void ScoreUntilKilled(const std::filesystem::path& file, std::uint32_t next, int reportFd) {
        // Exit codes 3 to 7 tell the failures apart in the parent's message. _exit ends the child
        // at once, without running exit handlers taken over from the parent.
        if (!PlayerPrefs::Open(file)) _exit(3);
        TournamentRepository repository;
        for (std::uint32_t n = next; n < 1000000; ++n) {
            // Score 5 is made at 1798770005250 ms; the 250 ms must drop out, leaving the Timestamp
            // 1798770005 that the parent expects.
            clock.SetUtcNowMs((kBaseSecond + n) * 1000 + 250);
            bool answered = false;
            repository.AddScore(
                12, 3, static_cast<int>(n),
                [&](int added) {
                    if (added != static_cast<int>(n) || !testsupport::ReportNumber(reportFd, n)) _exit(4);
                    answered = true;
                },
                [&](const std::string&) { _exit(5); });
            // The next score waits for this one's answer, so at most one score can be committed
            // but unreported when the kill lands.
            if (!app.PumpUntil([&] { return answered; }, socialtest::kIoLimit)) _exit(6);
        }
        _exit(7);
    }
};

}  // namespace

TEST_F(OfflineScoreKillTest, EveryAcceptedScoreSurvivesAKillAndIsCountedOnceWhenSynced) {
    std::uint64_t seed = std::random_device{}();
    // A seed from the environment repeats the report counts and spins of an earlier run, though
    // the scheduling of the two processes can still shift the exact point of the kill.
    if (const char* fixed = std::getenv("TOURNAMENT_KILL_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::cout << "[ seed     ] TOURNAMENT_KILL_SEED=" << seed << std::endl;
    SCOPED_TRACE("TOURNAMENT_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    testsupport::TempDir dir("tournament-kill");
    const std::filesystem::path file = dir / "prefs.db";
    // The parent sends nothing until the kills are over, so no child inherits a connection.
    backend.InstallRefusing(QuorvaneEnvironment::Production);

    int stored = 0;  // the queue's length after the last round
    int oneMore = 0;  // rounds whose kill came after a commit and before its report
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int reportsBeforeKill = static_cast<int>(rng() % 40);
        const auto spin = std::chrono::microseconds(rng() % 3000);
        // Starting one past the stored length keeps score numbers equal to queue positions across
        // rounds: with 12 stored, the child begins at 13.
        const auto next = static_cast<std::uint32_t>(stored + 1);
        const testsupport::KilledChild child = testsupport::RunUntilKilled(
            [&](int reportFd) { ScoreUntilKilled(file, next, reportFd); }, reportsBeforeKill, spin);
        ASSERT_TRUE(child.killed) << "the child stopped by itself, status " << child.status;
        // Zero means that no report came this round, so the queue is held against its former
        // length. With 12 stored and a last report of 14, the value is 14.
        const int reported = child.lastReported == 0 ? stored : static_cast<int>(child.lastReported);

        console.Clear();
        ASSERT_TRUE(PlayerPrefs::Open(file));
        EXPECT_TRUE(console.Texts(engine::LogType::Error).empty()) << "the store opens as it is, not moved aside";
        std::vector<int> scores;
        const Json queue = Json::parse(PlayerPrefs::GetString(kQueue, "[]"));
        for (const Json& entry : queue) {
            scores.push_back(entry["Score"].get<int>());
            EXPECT_EQ(entry["Timestamp"].get<std::int64_t>(), kBaseSecond + scores.back());
        }
        const int count = static_cast<int>(scores.size());
        // A kill after the commit but before the report leaves one extra entry: after report 14, a
        // count of 14 or 15 is right, while 13 would be a lost score.
        ASSERT_TRUE(count == reported || count == reported + 1) << count << " queued, " << reported << " reported";
        ASSERT_EQ(scores, Range(1, count)) << "in order, with no gap and no repeat";
        if (count > 0) {
            EXPECT_EQ(PlayerPrefs::GetString("OfflineScores_KeyIndex"), R"(["OfflineScores_Tournament_12_3"])");
        }
        oneMore += count == reported + 1;
        stored = count;
        PlayerPrefs::Close();
    }
    std::cout << "[ kills    ] " << stored << " scores queued over the rounds; " << oneMore
              << " kills came between a commit and its report" << std::endl;
    if (stored == 0) GTEST_SKIP() << "no round got as far as a score (seed " << seed << ")";

    // The relaunch, with the backend up: a sync asked for twice in a frame sends one batch.
    backend.Install(QuorvaneEnvironment::Production);
    ASSERT_TRUE(PlayerPrefs::Open(file));
    TournamentRepository repository;
    repository.SyncOfflineScores(12, 3);
    repository.SyncOfflineScores(12, 3);
    ASSERT_TRUE(PumpUntil([] { return !TournamentRepository::IsSyncInFlight(12, 3); }));
    const auto received = backend.WithState([](FakeSocialBackend::State& s) { return s.tournaments.scores; });
    // A batch sent twice would double this size. It is asserted before the loop, where entry i
    // must be score i + 1.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(stored));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].score, static_cast<int>(i) + 1);
        EXPECT_EQ(received[i].date, kBaseSecond + received[i].score) << "the date it was queued with";
        EXPECT_FALSE(received[i].online);
        EXPECT_EQ(received[i].batch, 1);
    }
    EXPECT_FALSE(PlayerPrefs::HasKey(kQueue));
    EXPECT_EQ(PlayerPrefs::GetString("OfflineScores_KeyIndex"), "[]");

    app.RunFor(60.0);
    repository.SyncOfflineScores(12, 3);
    app.RunFrames(10);
    EXPECT_EQ(backend.Calls("/tournament/scores").size(), 1u) << "a later sync has nothing to send";
    PlayerPrefs::Close();
}
