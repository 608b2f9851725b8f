#pragma once

// Re-applies the engine's current audio configuration: after a full-screen ad some
// devices come back with the sound routed wrongly until the audio is reset. The front
// end that owns the sound device implements it.
class IAudioReset {
public:
    virtual ~IAudioReset() = default;
    virtual void ResetAudio() = 0;
};
