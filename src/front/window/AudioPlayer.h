#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioSource.h"

struct Mix_Chunk;

namespace front::window {

// Makes the sounds the game's audio sources ask for, through SDL2_mixer, by following
// the engine's audio events: a play starts the clip on a free channel (looping when
// the source loops), a stop, pause or resume acts on the channels that source
// started. Clips are found by name in the resources folder, then in <assets>/sounds;
// a clip without a file is skipped without a word, as the sounds come with the
// content. Clip lengths go back to the engine so sources know when a clip is over.
// Without an audio device the player stays silent and says so once.
class AudioPlayer {
public:
    explicit AudioPlayer(std::filesystem::path assetsDir);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool open() const { return open_; }

    // Where a clip's file is, if anywhere (resources folder first, then sounds/).
    static std::optional<std::filesystem::path> FindClip(const std::filesystem::path& assetsDir, const std::string& clip);

private:
    void OnEvent(const engine::AudioEvent& e);
    Mix_Chunk* Chunk(const std::string& clip);
    std::vector<int> ChannelsOf(std::uint64_t sourceId) const;

    std::filesystem::path assetsDir_;
    bool open_ = false;
    std::uint64_t token_ = 0;
    std::map<std::string, Mix_Chunk*> chunks_;  // null: no file
    std::vector<std::uint64_t> channelOwner_;   // source that last started each channel
};

}  // namespace front::window
