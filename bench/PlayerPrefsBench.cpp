// Cost of one frame that changes N preferences and commits them (the EndFrame transaction).
#include "engine/PlayerPrefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using engine::PlayerPrefs;

void BM_PlayerPrefsFrameCommit(benchmark::State& state) {
    const int changed = static_cast<int>(state.range(0));
    std::string dir = (std::filesystem::temp_directory_path() / "prefs-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    if (!PlayerPrefs::Open(std::filesystem::path(dir) / "prefs.db")) {
        state.SkipWithError("open failed");
        return;
    }
    // A realistic store: more keys than a frame touches, a third of them of each type.
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) keys.push_back("Level" + std::to_string(i) + "_BestTime");
    for (int i = 0; i < 2000; ++i) PlayerPrefs::SetInt(keys[static_cast<std::size_t>(i)], i);
    PlayerPrefs::Save();

    const std::uint64_t commitsBefore = PlayerPrefs::CommitCount();
    int heldFrames = 0;
    int frame = 0;
    std::string text(32, 't');
    double worstUs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ++frame;
        for (int i = 0; i < changed; ++i) {
            const std::string& key = keys[static_cast<std::size_t>((i * 7 + frame) % 2000)];
            switch (i % 3) {
            case 0:
                PlayerPrefs::SetInt(key, frame * 31 + i);
                break;
            case 1:
                PlayerPrefs::SetFloat(key, static_cast<float>(frame) * 0.25f + static_cast<float>(i));
                break;
            default:
                text[static_cast<std::size_t>(i) % text.size()] = static_cast<char>('a' + frame % 26);
                text[0] = static_cast<char>(frame);
                PlayerPrefs::SetString(key, text);
                break;
            }
        }
        PlayerPrefs::EndFrame();
        // The mean hides the slow frames (behind the checkpoint thread: a frame that waits for it,
        // the commit of the frames it held back); the worst one is what a player feels.
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Commits held back while the WAL is copied land with a later frame's.
        if (PlayerPrefs::HasPendingChanges()) ++heldFrames;
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(changed) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["worst_us"] = worstUs;
    state.counters["held_frames"] = heldFrames;
    state.counters["commits"] = static_cast<double>(PlayerPrefs::CommitCount() - commitsBefore);

    // Every key must have landed with the value the last frame left in it.
    struct Last {
        int i;
        float f;
        std::string s;
    };
    std::vector<Last> last;
    for (const std::string& key : keys) {
        last.push_back({PlayerPrefs::GetInt(key, -1), PlayerPrefs::GetFloat(key, -1.0f), PlayerPrefs::GetString(key, "-")});
    }
    PlayerPrefs::Close();
    if (!PlayerPrefs::Open(std::filesystem::path(dir) / "prefs.db")) state.SkipWithError("reopen failed");
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Last& want = last[k];
        if (PlayerPrefs::GetInt(keys[k], -1) != want.i ||
            std::bit_cast<std::uint32_t>(PlayerPrefs::GetFloat(keys[k], -1.0f)) != std::bit_cast<std::uint32_t>(want.f) ||
            PlayerPrefs::GetString(keys[k], "-") != want.s) {
            state.SkipWithError("a changed key did not land");
            break;
        }
    }
    PlayerPrefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_PlayerPrefsFrameCommit)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
