// The game killed at random moments while it buys, merges and drops items, then
// relaunched: what the store holds always adds up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "Scripts/CarLevelManager.h"
#include "Scripts/IGameAds.h"
#include "Scripts/Upgrader.h"
#include "engine/Clock.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "front/headless/BotPlayer.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using engine::SceneManager;

// The bot plays Level1 on the data directory until the car first takes a digger or
// chain part: a barrier passed later takes those items away, which no count of the
// store can follow. Then it waits to be killed.
[[noreturn]] void PlayUntilKilled(const fs::path& data, std::uint64_t seed, int readyFd) {
    engine::VirtualClock clock;
    front::GameSession session(clock, front::BootOptions{front::GameSession::DefaultAssetsDir(), data, seed});
    if (!session.Boot()) _exit(3);
    // No rewarded ad: a watched offer raises a part or an item with no item bought,
    // which no count of the store can follow.
    GameAds::Install(std::make_shared<NoGameAds>());
    front::BotPlayer bot(session);
    const char ready = 1;
    if (write(readyFd, &ready, 1) != 1) _exit(4);
    for (;;) {
        const engine::GameObject* car = SceneManager::Instance().Find("Car1");
        const auto* levels = car != nullptr ? car->GetComponent<CarLevelManager>() : nullptr;
        if (levels != nullptr && (levels->diggerLevel > 0 || levels->chainLevel > 0)) break;
        if (PlayerPrefs::GetInt("fakeLevelNumber", 1) > 1) break;
        bot.Step();
        clock.Advance(1.0 / 60.0);
        session.app().RunFrame();
    }
    for (;;) pause();
}

int Value(int level) { return level >= 1 && level <= 30 ? 1 << (level - 1) : 0; }

}  // namespace

TEST(KillTest, AKillAtAnyMomentOfBuyingMergingAndDroppingLosesNoItemAndDuplicatesNone) {
    std::uint64_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("GAME_KILL_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::cout << "[ seed     ] GAME_KILL_SEED=" << seed << std::endl;
    SCOPED_TRACE("GAME_KILL_SEED=" + std::to_string(seed));
    std::mt19937_64 rng(seed);

    for (int iteration = 0; iteration < 6; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        testsupport::TempDir data("game-kill");
        // Several kills on one directory, as a player's repeated kills would leave it.
        for (int kill = 0; kill < 2; ++kill) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(fds[0]);
                PlayUntilKilled(data.path(), rng(), fds[1]);
            }
            close(fds[1]);
            char ready = 0;
            ASSERT_EQ(read(fds[0], &ready, 1), 1) << "the game did not start";
            close(fds[0]);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 700'000);
            while (std::chrono::steady_clock::now() < until) {
            }
            ::kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        }

        // The relaunch: the items the docks bring back against what the store counts.
        testsupport::ScopedSdkReset fresh;
        engine::VirtualClock clock;
        front::GameSession session(clock, front::BootOptions{front::GameSession::DefaultAssetsDir(), data.path(), 1});
        ASSERT_TRUE(session.Boot());
        session.app().RunFor(2.0);
        ASSERT_EQ(PlayerPrefs::GetInt("upgraderSpawnLevel", 1), 1) << "the bot declines the item-level offer";
        const int bought = PlayerPrefs::GetInt("SpawnNumber", 0);
        int inDocks = 0;
        for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) inDocks += Value(item->level);
        // Each raised part took at least an item of its level, and at most one item per
        // level step it rose.
        struct Part {
            const char* key;
            int base;
        };
        int leastUsed = 0, mostUsed = 0;
        for (const Part& part : {Part{"nitrolevel", 0}, Part{"wheelLevel", 1}, Part{"engineLevel", 0},
                                 Part{"rollerLevel", 0}, Part{"diggerLevel", 0}, Part{"chainLevel", 0}}) {
            const int level = PlayerPrefs::GetInt(std::string("Car1") + part.key, part.base);
            if (level > part.base) leastUsed += Value(level);
            for (int l = part.base + 1; l <= level; ++l) mostUsed += Value(l);
        }
        const int used = bought - inDocks;
        EXPECT_GE(used, leastUsed) << "an item came back after it raised a part: bought " << bought << ", in docks "
                                   << inDocks;
        EXPECT_LE(used, mostUsed) << "a bought item is lost: bought " << bought << ", in docks " << inDocks;
        session.Shutdown();
        if (HasFailure()) break;
    }
}
