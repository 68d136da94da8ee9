// What the game asks of a sound device: take a few short mono sounds once, then play
// one of them at a gain, at once, without waiting for the device. One implementation
// per build (media/sdl/sdl_sound_player, media/web/web_sound_player); a player whose
// device could not be opened takes the sounds and plays nothing.
#pragma once

#include <vector>

namespace media {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // The rate, in samples per second, that the sounds are to be made at.
    virtual int sample_rate() const = 0;
    // Keeps a sound (samples in -1..1); the number that `play` takes.
    virtual int add_sound(std::vector<float> samples) = 0;
    // Starts a sound over whatever plays; returns at once.
    virtual void play(int sound, float gain) = 0;
    // Fades out whatever plays; returns at once.
    virtual void stop_all() = 0;
};

}  // namespace media
