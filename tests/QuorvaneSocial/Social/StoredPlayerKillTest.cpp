#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Social/SocialFacadeFixture.h"
#include "engine/PlayerPrefs.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

using QuorvaneSocial::Social;
using QuorvaneSocial::Model::Player;
using engine::PlayerPrefs;

namespace {

// Every member a save sends depends on its number only, so a stored player mixed from
// two saves shows.
Player Version(std::uint32_t n) {
    Player player;
    player.playerName = "p" + std::to_string(n);
    player.content = "c" + std::to_string(n) + std::string(n % 3000, static_cast<char>('a' + n % 26));
    player.level = n;
    player.status = static_cast<int>(n % 7);
    return player;
}

class StoredPlayerKillTest : public socialtest::SocialFacadeTest {
protected:
    // The child: saves versions 1, 2 ... one after another and reports each number once
    // the frame that stored its reply has ended (and so committed), until it is killed.
    [[noreturn]] void SaveUntilKilled(const std::filesystem::path& file, int reportFd) {
        if (!PlayerPrefs::Open(file)) _exit(3);
        for (std::uint32_t n = 1; n < 1000000; ++n) {
            bool saved = false;
            bool failed = false;
            social().UpdatePlayer(
                Version(n), [&] { saved = true; }, [&](const std::string&) { failed = true; },
                [&](const std::string&) { failed = true; });
            if (!app.PumpUntil([&] { return saved || failed; }, socialtest::kIoLimit) || failed) _exit(4);
            // A commit that met the checkpoint thread's lock goes in with a later frame.
            for (int retry = 0; retry < 100 && PlayerPrefs::HasPendingChanges(); ++retry) app.RunFrames(1);
            if (PlayerPrefs::HasPendingChanges()) _exit(5);
            if (!testsupport::ReportNumber(reportFd, n)) _exit(6);
        }
        _exit(7);
    }
};

}  // namespace

TEST_F(StoredPlayerKillTest, AKilledProcessKeepsTheLastCommittedPlayerWhole) {
    std::uint64_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("SOCIAL_KILL_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::cout << "[ seed     ] SOCIAL_KILL_SEED=" << seed << std::endl;
    SCOPED_TRACE("SOCIAL_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);
    int keptReported = 0;  // the kill came after the last reported commit
    int keptOneMore = 0;   // the frame after it had committed too
    // The parent sends nothing itself, so the child inherits no open connection.
    for (int iteration = 0; iteration < 12; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        testsupport::TempDir dir("social-kill");
        const std::filesystem::path file = dir / "prefs.db";
        const int reportsBeforeKill = static_cast<int>(rng() % 30);
        const auto spin = std::chrono::microseconds(rng() % 3000);

        // The kill lands anywhere in a save: before the request, while it is out, in the
        // frame that stores the reply, or in its commit.
        const testsupport::KilledChild child = testsupport::RunUntilKilled(
            [&](int reportFd) { SaveUntilKilled(file, reportFd); }, reportsBeforeKill, spin);
        ASSERT_TRUE(child.killed) << "the child stopped by itself, status " << child.status;
        const std::uint32_t lastReported = child.lastReported;

        // The relaunch.
        Social::ResetForTests();
        ASSERT_TRUE(PlayerPrefs::Open(file));
        const Player stored = social().GetPlayer();
        const auto version = static_cast<std::uint32_t>(stored.level);
        EXPECT_TRUE(version == lastReported || version == lastReported + 1)
            << "stored version " << version << ", last reported " << lastReported;
        ++(version == lastReported ? keptReported : keptOneMore);
        if (version == 0) {
            EXPECT_EQ(socialtest::SocialFacadeTest::StoredText(), "");
        } else {
            const Player expected = Version(version);
            EXPECT_EQ(stored.playerName, expected.playerName);
            EXPECT_EQ(stored.content, expected.content);
            EXPECT_EQ(stored.status, expected.status);
            EXPECT_EQ(stored.socialId, "s1") << "the backend's player, not the one sent";
        }
        PlayerPrefs::Close();
        if (HasFailure()) break;
    }
    std::cout << "[ kills    ] " << keptReported << " kept the last reported player, " << keptOneMore
              << " the one saved after it" << std::endl;
}
