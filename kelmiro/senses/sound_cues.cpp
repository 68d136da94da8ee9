#include "senses/sound_cues.hpp"

#include <utility>

namespace kelmiro {

Cue cue_for(const std::vector<Moment>& moments) {
    Cue cue;
    int rank = 0;  // 1 an answer, 2 a level's end, 3 the game's end
    const auto take = [&](int r, GameSound sound) {
        if (r < rank) return;
        cue = {true, sound, false};
        rank = r;
    };
    for (const Moment& m : moments) {
        switch (m.kind) {
            case MomentKind::Answered: take(1, m.correct ? GameSound::Right : GameSound::Wrong); break;
            case MomentKind::LevelFinished: take(2, GameSound::LevelEnd); break;
            case MomentKind::GameFinished: take(3, GameSound::GameEnd); break;
            case MomentKind::LeftPlay:
                cue = {false, GameSound::Right, true};
                rank = 0;
                break;
            case MomentKind::QuestionShown: break;
        }
    }
    return cue;
}

SoundCues::SoundCues(std::unique_ptr<media::SoundPlayer> player, std::function<SenseSettings()> settings)
    : player_(std::move(player)), settings_(std::move(settings)) {
    const int rate = player_->sample_rate();
    for (GameSound sound : ALL_GAME_SOUNDS) ids_.push_back(player_->add_sound(make_game_sound(sound, rate)));
}

void SoundCues::on_answer(ChoiceGame& /*game*/, const Answer& answer) {
    answer_sounded_ = true;
    const SenseSettings settings = settings_ ? settings_() : SenseSettings{};
    if (!settings.sound_on) return;
    const GameSound sound = answer.correct ? GameSound::Right : GameSound::Wrong;
    player_->play(ids_[static_cast<std::size_t>(sound)], volume_gain(settings.volume));
}

void SoundCues::on_play(const PlayView& play) {
    const Cue cue = cue_for(play.moments);
    const bool answer_sounded = std::exchange(answer_sounded_, false);
    if (cue.stop) player_->stop_all();
    if (!cue.play) return;
    // The answer's own sound went as the answer came.
    if (answer_sounded && (cue.sound == GameSound::Right || cue.sound == GameSound::Wrong)) return;
    const SenseSettings settings = settings_ ? settings_() : SenseSettings{};
    if (!settings.sound_on) return;
    player_->play(ids_[static_cast<std::size_t>(cue.sound)], volume_gain(settings.volume));
}

void SoundCues::preview(const SenseSettings& settings) {
    if (!settings.sound_on) {
        player_->stop_all();
        return;
    }
    player_->play(ids_[static_cast<std::size_t>(GameSound::Right)], volume_gain(settings.volume));
}

}  // namespace kelmiro
