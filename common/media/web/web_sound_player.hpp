// media::SoundPlayer on the page's Web Audio: the sounds become AudioBuffers once, and a
// sound is an AudioBufferSourceNode started through a gain. Browsers start an audio
// context suspended until the person has touched the page: the context is made on the
// first tap, click or key (or the first sound, if that comes first), and resumed then. Nothing here needs the game's frames, so
// a sound plays on while the loop sleeps. Browser build only.
#pragma once

#include <vector>

#include "media/sound_player.hpp"

namespace media {

class WebSoundPlayer : public SoundPlayer {
public:
    WebSoundPlayer();
    int sample_rate() const override;
    int add_sound(std::vector<float> samples) override;
    void play(int sound, float gain) override;
    void stop_all() override;
};

}  // namespace media
