/*
 * Drives the audio player through the engine's audio log and asks SDL_mixer what is really
 * sounding. Each test writes silent WAV files into a temporary assets folder, opens a player on it
 * and records events; the player is never called directly for them, so the log is the only path
 * between the two. The log and the assets root are static state, which is why the fixture sets
 * them up before each test and clears the log on both sides.
 */
#include "front/window/AudioPlayer.h"

#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/Resources.h"
#include "support/TempDir.h"

using front::window::AudioPlayer;

namespace {

// A mono 16-bit PCM file of `seconds` of silence.
void WriteWav(const std::filesystem::path& file, double seconds, int rate = 22050) {
    // Two bytes a sample: 20 s at 22050 Hz is 441000 samples and 882000 bytes of data.
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per sample frame, then bits per sample; the three must agree
    // with mono 16-bit data.
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    const std::string silence(dataBytes, '\0');
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

engine::AudioEvent Event(engine::AudioEvent::Kind kind, const std::string& clip, std::uint64_t source, bool loop = false) {
    engine::AudioEvent e;
    e.kind = kind;
    e.clip = clip;
    e.sourceId = source;
    e.loop = loop;
    return e;
}

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL's silent driver plays in real time without a sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::filesystem::create_directories(assets.path() / "sounds");
        std::filesystem::create_directories(assets.path() / "resources");
        engine::Resources::SetAssetsRoot(assets.path());
        engine::AudioLog::ResetForTests();
    }
    // The player is a local of the test body, so it is already gone when the log is reset here.
    void TearDown() override {
        engine::AudioLog::ResetForTests();
        unsetenv("SDL_AUDIODRIVER");
    }
    testsupport::TempDir assets{"audio"};
};

}  // namespace

TEST_F(AudioPlayerTest, SourcesStartAndStopTheirOwnSoundsAndClipLengthsReachTheEngine) {
    WriteWav(assets.path() / "sounds" / "engine.wav", 20.0);
    // Long enough that nothing ends on its own while the test looks, however slow the machine.
    WriteWav(assets.path() / "resources" / "click.wav", 12.5);
    AudioPlayer player(assets.path());
    ASSERT_TRUE(player.open());
    using Kind = engine::AudioEvent::Kind;
    engine::AudioLog::Record(Event(Kind::Play, "engine", 1, true));
    engine::AudioLog::Record(Event(Kind::PlayOneShot, "click", 2));
    // Channel -1 asks about all channels and returns a count. The events have taken effect by the
    // time Record returns, so no waiting is needed.
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_NEAR(engine::AudioLog::ClipLength("engine"), 20.0, 0.01);
    EXPECT_NEAR(engine::AudioLog::ClipLength("click"), 12.5, 0.01);

    // Source 1 stopping leaves source 2's sound alone.
    engine::AudioLog::Record(Event(Kind::Stop, "engine", 1));
    // A paused channel still counts as playing in SDL_mixer, so the pause below has to be checked
    // with Mix_Paused.
    EXPECT_EQ(Mix_Playing(-1), 1);
    engine::AudioLog::Record(Event(Kind::Pause, "click", 2));
    EXPECT_EQ(Mix_Paused(-1), 1);
    engine::AudioLog::Record(Event(Kind::UnPause, "click", 2));
    EXPECT_EQ(Mix_Paused(-1), 0);
    // Playing a source again restarts it instead of layering a second copy.
    engine::AudioLog::Record(Event(Kind::Play, "engine", 1, true));
    engine::AudioLog::Record(Event(Kind::Play, "engine", 1, true));
    // One engine sound and the click; a layered copy would make three.
    EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(AudioPlayerTest, ClipsWithoutFilesAndNamesThatLeaveTheAssetsAreSkippedQuietly) {
    // This file exists one level above the clip folders, so "../outside" must be turned down for
    // its name and not for want of a file.
    WriteWav(assets.path() / "outside.wav", 0.1);
    AudioPlayer player(assets.path());
    ASSERT_TRUE(player.open());
    EXPECT_FALSE(AudioPlayer::FindClip(assets.path(), "../outside"));
    EXPECT_FALSE(AudioPlayer::FindClip(assets.path(), "missing"));
    engine::AudioLog::Record(Event(engine::AudioEvent::Kind::Play, "missing", 1));
    engine::AudioLog::Record(Event(engine::AudioEvent::Kind::Play, "../outside", 1));
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(engine::AudioLog::ClipLength("missing"), 0.0);
}
