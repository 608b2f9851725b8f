// A board handed out from a fresh cache, 1,000 records in each list: the refresh of the
// player's entry, the merge and the stable sort of both lists, against plainly copying
// and stable-sorting the same two lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneSocial/Leaderboard/Leaderboard.h"
#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Object.h"
#include "engine/PlayerPrefs.h"
#include "support/FakeSocialBackend.h"
#include "support/SdkState.h"

namespace {

using QuorvaneSocial::Leaderboard::Leaderboard;
using QuorvaneSocial::Leaderboard::Model::LeaderboardContainer;
using BoardPtr = std::shared_ptr<LeaderboardContainer>;

// Entries put on the fake server, and the size of each list in the item counts below.
constexpr int kRecords = 1000;

// A leaderboard initialised against the fake backend, its board cached; the virtual
// clock never moves, so the cache stays fresh.
struct InitialisedBoard {
    // The order matters: the core instance, the user id, the backend and the stored player are all
    // set before Init runs.
    InitialisedBoard() {
        engine::PlayerPrefs::Close();
        QuorvaneCore::Instance = core;
        core->userId = "user-1";
        backend.Install(QuorvaneSocial::QuorvaneEnvironment::Production);
        const nlohmann::ordered_json me = {{"player_name", "Me"}, {"country", "DE"}, {"social_id", "s1"}};
        engine::PlayerPrefs::SetString("SocialDataStorePlayerDataStoreKey", me.dump());
        // The player's social id, s1, is also the id of the first generated entry, so the player
        // is on the board too.
        backend.WithState([&](auto& state) {
            state.players["s1"] = {"user-1", me};
            auto& entries = state.leaderboards[1].entries;
            // Multiplying by 7919 modulo 5000 scatters the scores: 0, 2919, 838, 3757 and so on.
            // The two numbers share no factor, so the 1,000 scores are all different and arrive
            // unsorted.
            for (int i = 0; i < kRecords; ++i) {
                const std::string id = "s" + std::to_string(i + 1);
                entries[id] = {{"player_name", "P" + id}, {"country", "DE"}, {"social_id", id},
                               {"score", (i * 7919) % 5000}};
            }
        });
        bool done = false;
        board.Init([&] { done = true; }, {});
        // Init answers through a callback, so frames have to run until it does. If the wait ends
        // without it, initialised stays false and the benchmarks stop with an error.
        app.PumpUntil([&] { return done; }, 10.0);
        initialised = done;
        // No frames are run after this call. The benchmarks therefore check container for null
        // before they use it.
        board.GetLeaderboard([&](const BoardPtr& b) { container = b; }, {});
    }
    // Runs before the members are destroyed, so the global instance is cleared while the core it
    // points to still exists.
    ~InitialisedBoard() {
        QuorvaneCore::Instance = nullptr;
        engine::PlayerPrefs::Close();
    }

    // Members are built from top to bottom and destroyed in reverse, so reset is the first to come
    // and the last to go. The app needs the clock above it, and core is a plain pointer obtained
    // from holder.
    testsupport::ScopedSdkReset reset;
    engine::VirtualClock clock;
    engine::Application app{clock};
    testsupport::FakeSocialBackend backend;
    std::shared_ptr<engine::GameObject> holder = std::make_shared<engine::GameObject>("QuorvaneSDK");
    QuorvaneCore* core = holder->AddComponent<QuorvaneCore>();
    // The same board number as the one filled in the backend's state above.
    Leaderboard board{1};
    bool initialised = false;
    BoardPtr container;
};

void BM_GetLeaderboardFromFreshCache(benchmark::State& state) {
    InitialisedBoard setup;
    if (!setup.initialised || !setup.container) return state.SkipWithError("the board did not initialise");
    // Counted after the setup, whose own requests are expected. If the number has grown after the
    // loop, the figures included network traffic and the benchmark is marked as failed.
    const std::size_t requests = setup.backend.Server().RequestCount();
    for (auto _ : state) {
        BoardPtr answer;
        setup.board.GetLeaderboard([&](const BoardPtr& b) { answer = b; }, {});
        benchmark::DoNotOptimize(answer);
    }
    if (setup.backend.Server().RequestCount() != requests) state.SkipWithError("the cache sent a request");
    // Two lists of 1,000 give 2,000 items per iteration, the same count as in the sorting
    // benchmark, so their items per second compare directly.
    state.SetItemsProcessed(state.iterations() * 2 * kRecords);
}
BENCHMARK(BM_GetLeaderboardFromFreshCache);

void BM_CopyAndStableSortBothLists(benchmark::State& state) {
    InitialisedBoard setup;
    if (!setup.initialised || !setup.container) return state.SkipWithError("the board did not initialise");
    const LeaderboardContainer& board = *setup.container;
    using Records = QuorvaneSocial::Leaderboard::Model::LeaderboardRecords::Records;
    // Highest score first. The lists hold pointers to records, so the sort moves pointers and
    // leaves the records in place.
    const auto byScore = [](const auto& a, const auto& b) { return a->score > b->score; };
    for (auto _ : state) {
        // Fresh copies in each iteration leave the board's own lists untouched, so each round
        // sorts the same input, and the copying is part of the measured time.
        auto global = std::make_shared<Records>(*board.global.records);
        auto local = std::make_shared<Records>(*board.local.records);
        std::stable_sort(global->begin(), global->end(), byScore);
        std::stable_sort(local->begin(), local->end(), byScore);
        benchmark::DoNotOptimize(global);
        benchmark::DoNotOptimize(local);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kRecords);
}
BENCHMARK(BM_CopyAndStableSortBothLists);

}  // namespace
