/*
 * Turns the moments of play into at most one sound for each update, at the volume the settings
 * give at that time. An answer sounds from on_answer, and a shared flag makes the next on_play
 * pass over that answer's cue, while level and game ends sound from on_play. Both look sounds up
 * in one table of player ids, which is filled on construction, after the first frame or at a
 * sound's first use.
 */
#include "senses/sound_cues.hpp"

#include <utility>

namespace kelmiro {

Cue cue_for(const std::vector<Moment>& moments) {
    Cue cue;
    int rank = 0;  // 1 an answer, 2 a level's end, 3 the game's end
    const auto take = [&](int r, GameSound sound) {
        // An equal rank replaces the cue, so the last of a kind counts; an answer (1) after a
        // level's end (2) is dropped.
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

namespace {

// No player's number: the players' own are 0 and up.
constexpr int NOT_MADE = -2;

}  // namespace

SoundCues::SoundCues(std::unique_ptr<media::SoundPlayer> player, std::function<SenseSettings()> settings,
                     Making making)
    : player_(std::move(player)),
      settings_(std::move(settings)),
      ids_(ALL_GAME_SOUNDS.size(), NOT_MADE),
      making_(making) {
    if (making == Making::AtOnce)
        while (make_next()) {
        }
}

bool SoundCues::make_next() {
    for (GameSound sound : ALL_GAME_SOUNDS) {
        // The sound's enum value is its index in ids_, so ALL_GAME_SOUNDS must cover each value
        // without gaps.
        if (ids_[static_cast<std::size_t>(sound)] == NOT_MADE) {
            id_of(sound);
            return true;
        }
    }
    return false;
}

int SoundCues::id_of(GameSound sound) {
    int& id = ids_[static_cast<std::size_t>(sound)];
    if (id == NOT_MADE) id = player_->add_sound(make_game_sound(sound, player_->sample_rate()));
    return id;
}

void SoundCues::on_answer(ChoiceGame& /*game*/, const Answer& answer) {
    // Set before the settings are asked, so an answer met with sound off is not sounded later by
    // on_play.
    answer_sounded_ = true;
    const SenseSettings settings = settings_ ? settings_() : SenseSettings{};
    if (!settings.sound_on) return;
    const GameSound sound = answer.correct ? GameSound::Right : GameSound::Wrong;
    player_->play(id_of(sound), volume_gain(settings.volume));
}

void SoundCues::on_play(const PlayView& play) {
    const Cue cue = cue_for(play.moments);
    // Cleared before the early returns, so the flag cannot silence an answer of a later update.
    const bool answer_sounded = std::exchange(answer_sounded_, false);
    if (cue.stop) player_->stop_all();
    if (!cue.play) return;
    // The answer's own sound went as the answer came.
    if (answer_sounded && (cue.sound == GameSound::Right || cue.sound == GameSound::Wrong)) return;
    const SenseSettings settings = settings_ ? settings_() : SenseSettings{};
    if (!settings.sound_on) return;
    player_->play(id_of(cue.sound), volume_gain(settings.volume));
}

void SoundCues::after_draw(ChoiceGame& /*game*/) {
    if (making_ != Making::AfterFirstFrame) return;
    while (make_next()) {
    }
    // Marks the making as done, so later frames return at the check above.
    making_ = Making::AtOnce;
}

void SoundCues::preview(const SenseSettings& settings) {
    if (!settings.sound_on) {
        player_->stop_all();
        return;
    }
    player_->play(id_of(GameSound::Right), volume_gain(settings.volume));
}

}  // namespace kelmiro
