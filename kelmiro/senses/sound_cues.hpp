// The sounds that follow play: a right or a wrong answer, the end of a level, the end of
// the game, as the sense settings of the moment allow. Made once for the player's rate
// and played through a media::SoundPlayer, which never waits for its device. Portable:
// the player is the platform's.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "choice_engine.hpp"
#include "senses/game_sounds.hpp"
#include "media/sound_player.hpp"
#include "household/sense_settings.hpp"

namespace kelmiro {

class SoundCues : public Extension {
public:
    // AfterFirstFrame: every sound is made once the first frame has been shown, which
    // then comes sooner. Later: no sound is made until make_next() or its first play.
    enum class Making { AtOnce, AfterFirstFrame, Later };
    // `settings` is asked on every moment, so a change in the settings counts at once.
    SoundCues(std::unique_ptr<media::SoundPlayer> player, std::function<SenseSettings()> settings,
              Making making = Making::AtOnce);

    // An answer's sound is asked for as the answer comes, not with the frame after it:
    // that frame shows the feedback and then has the answer log write and flush its row
    // to disk, which on a busy disk takes longer than the 30 ms that a sound may wait
    // after its key.
    void on_answer(ChoiceGame& game, const Answer& answer) override;
    void on_play(const PlayView& play) override;
    void after_draw(ChoiceGame& game) override;

    // The right answer's sound as the settings would play it, so that a player hears
    // the volume they just chose; nothing with sound off.
    void preview(const SenseSettings& settings);

    media::SoundPlayer& player() { return *player_; }

    // Makes one sound not made yet; false once every sound is made.
    bool make_next();

private:
    // The player's number of the sound, made now if it was not yet.
    int id_of(GameSound sound);

    std::unique_ptr<media::SoundPlayer> player_;
    std::function<SenseSettings()> settings_;
    std::vector<int> ids_;  // by GameSound; NOT_MADE until made
    Making making_;
    bool answer_sounded_ = false;  // since the last update: its cue has been played
};

// The one sound for the moments of one update, if any: the end of the game before the
// end of a level before an answer, the last of each kind counting.
struct Cue {
    bool play = false;
    GameSound sound = GameSound::Right;
    bool stop = false;  // play was left: whatever still sounds fades out
};
Cue cue_for(const std::vector<Moment>& moments);

}  // namespace kelmiro
