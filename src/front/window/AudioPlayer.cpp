/*
 * Plays the engine's audio events through SDL_mixer. The constructor opens the device and
 * subscribes to the audio log last; if a step before that fails, it logs the reason and returns,
 * and the game runs on in silence. A play event loads or reuses a decoded clip, takes a free
 * channel and notes the source as its owner, and later stop, pause and resume events find their
 * channels by that owner. The destructor undoes this in reverse, from the subscription down to the
 * SDL subsystem.
 */
#include "front/window/AudioPlayer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdlib>

#include "engine/Console.h"
#include "engine/Resources.h"

namespace front::window {

namespace {
constexpr int kChannels = 32;
}  // namespace

AudioPlayer::AudioPlayer(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {
    // A driver named in the environment is left to SDL as it is.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        // ALSA (and sndio, which sits on it) on a machine without sound cards fills the
        // terminal with its own errors before SDL can give up on it, so they are only
        // tried when there are cards. The
        // stand-in drivers (silence, a file) are never what a player wants.
        std::error_code ec;
        const bool cards = std::filesystem::exists("/dev/snd", ec);
        std::string drivers;
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
            const std::string name = SDL_GetAudioDriver(i);
            if (name == "dummy" || name == "disk" || ((name == "alsa" || name == "sndio") && !cards)) continue;
            // Builds a comma-separated list in SDL's own order, such as "pulseaudio,alsa", which
            // SDL tries from left to right.
            drivers += (drivers.empty() ? "" : ",") + name;
        }
        if (drivers.empty()) {
            engine::Console::Log("No sound: no audio device");
            return;
        }
        SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Console::Log(std::string("No sound: ") + SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        engine::Console::Log(std::string("No sound: ") + Mix_GetError());
        // Balances the successful init above, since the destructor does nothing for a player that
        // never opened.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(kChannels);
    // One slot per mixer channel, so a channel number indexes it directly.
    channelOwner_.assign(kChannels, 0);
    token_ = engine::AudioLog::OnEvent().Add([this](const engine::AudioEvent& e) { OnEvent(e); });
}

AudioPlayer::~AudioPlayer() {
    // The order matters: no new events first, then every channel halted, then the chunks freed
    // while the mixer is still open.
    if (token_ != 0) engine::AudioLog::OnEvent().Remove(token_);
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [clip, chunk] : chunks_) {
        if (chunk != nullptr) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<std::filesystem::path> AudioPlayer::FindClip(const std::filesystem::path& assetsDir, const std::string& clip) {
    // Clip names come from scene files: the same checks as any resource name, so a
    // name never reaches outside the assets.
    if (!engine::Resources::IsValidName(clip)) return std::nullopt;
    // A resource with another extension is passed over, and the search goes on in the sounds
    // folder. The comparison is case-sensitive.
    if (auto file = engine::Resources::Locate(clip)) {
        const auto ext = file->extension();
        if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") return file;
    }
    for (const char* ext : {".wav", ".ogg"}) {
        std::error_code ec;
        const std::filesystem::path candidate = assetsDir / "sounds" / (clip + ext);
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// Failures are cached as null too, so a missing or unreadable clip is looked for, and warned
// about, once.
Mix_Chunk* AudioPlayer::Chunk(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = nullptr;
    if (auto file = FindClip(assetsDir_, clip)) {
        chunk = Mix_LoadWAV(file->string().c_str());
        if (chunk == nullptr) {
            engine::Console::Warning("Cannot read the sound " + file->string() + ": " + Mix_GetError());
        } else {
            int frequency = 0, channels = 0;
            Uint16 format = 0;
            if (Mix_QuerySpec(&frequency, &format, &channels) != 0 && frequency > 0 && channels > 0) {
                // The loaded data is already in the device's format, so the length is worked out
                // from the device's figures, not the file's. At 16 bits and two channels a frame
                // is 4 bytes, so 176400 bytes at 44100 Hz last 1 s.
                const double bytesPerFrame = static_cast<double>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
                engine::AudioLog::SetClipLength(clip, static_cast<double>(chunk->alen) / bytesPerFrame / frequency);
            }
        }
    }
    chunks_[clip] = chunk;
    return chunk;
}

// Owners are not cleared when a sound ends, so the Mix_Playing test is what drops finished
// channels. Paused channels still count as playing, which lets a resume find them.
std::vector<int> AudioPlayer::ChannelsOf(std::uint64_t sourceId) const {
    std::vector<int> out;
    for (int c = 0; c < kChannels; ++c) {
        if (channelOwner_[static_cast<std::size_t>(c)] == sourceId && Mix_Playing(c)) out.push_back(c);
    }
    return out;
}

void AudioPlayer::OnEvent(const engine::AudioEvent& e) {
    using Kind = engine::AudioEvent::Kind;
    switch (e.kind) {
        case Kind::Play:
        case Kind::PlayOneShot: {
            if (e.kind == Kind::Play) {
                // A source plays one clip at a time; starting it again restarts it.
                for (int c : ChannelsOf(e.sourceId)) Mix_HaltChannel(c);
            }
            Mix_Chunk* chunk = Chunk(e.clip);
            if (chunk == nullptr) return;
            // Channel -1 asks for the first free one. The last argument is the number of repeats:
            // -1 loops until halted, 0 plays once. One-shots ignore the loop flag and may overlap.
            const int channel = Mix_PlayChannel(-1, chunk, e.loop && e.kind == Kind::Play ? -1 : 0);
            if (channel < 0 || channel >= kChannels) return;  // every channel busy: this sound is dropped
            channelOwner_[static_cast<std::size_t>(channel)] = e.sourceId;
            // Volume belongs to the channel and outlasts the sound, so it is set for each play. A
            // volume of 0.5 becomes 64 of 128.
            Mix_Volume(channel, static_cast<int>(std::clamp(e.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
            return;
        }
        case Kind::Stop:
            for (int c : ChannelsOf(e.sourceId)) Mix_HaltChannel(c);
            return;
        case Kind::Pause:
            for (int c : ChannelsOf(e.sourceId)) Mix_Pause(c);
            return;
        case Kind::UnPause:
            for (int c : ChannelsOf(e.sourceId)) Mix_Resume(c);
            return;
    }
}

}  // namespace front::window
