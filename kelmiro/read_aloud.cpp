/*
 * Speaks the moments of play while reading is on. An observer passes the moments and the R key to
 * a shared ReadAloud, which has the reading script word them and gives them to a speaker opened at
 * first need. A listener for the controls hears whether reading is on and whether a question is
 * up.
 */
#include "read_aloud.hpp"

#include <utility>

#include "choice_engine.hpp"
#include "reading_script.hpp"

namespace kelmiro {

bool question_on_screen(const ChoiceGame& game) {
    return answering(game) || game.state == GAME_STATES::FEEDBACK;
}

ReadAloud::ReadAloud(SpeakerFactory open_speaker) : open_speaker_(std::move(open_speaker)) {}

// An opened speaker is kept; if the factory gave none, the next call tries again, so callers must
// allow for null.
speech::Speaker* ReadAloud::speaker() {
    if (!speaker_ && open_speaker_) speaker_ = open_speaker_();
    return speaker_.get();
}

void ReadAloud::set_reading(bool on, int speed) {
    const bool was_on = on_;
    on_ = on;
    speed_ = speed;
    // Opening it here spares the first question that delay.
    if (on_) speaker();
    else if (was_on && speaker_) speaker_->stop();
    tell_controls(question_up_);
}

void ReadAloud::set_controls_listener(ControlsListener listener) {
    controls_ = std::move(listener);
    tell_controls(question_up_);
}

void ReadAloud::tell_controls(bool question_up) {
    question_up_ = question_up;
    if (controls_) controls_(on_, question_up_);
}

void ReadAloud::on_moments(const ChoiceGame& game, const std::vector<Moment>& moments) {
    for (const Moment& moment : moments) {
        if (!on_) break;
        speech::Speaker* voice = speaker();
        // Leaves the loop, not the method, so the listener below still hears of a question coming
        // or going when nothing can be spoken.
        if (voice == nullptr) break;
        switch (moment.kind) {
            case MomentKind::QuestionShown:
                voice->say(question_reading(game.level_manager->get_current_trial()), speed_);
                break;
            case MomentKind::Answered:
                voice->say({feedback_reading(game.feedback_text)}, speed_);
                break;
            case MomentKind::LeftPlay:
                voice->stop();
                break;
            case MomentKind::LevelFinished:
            case MomentKind::GameFinished:
                // The last answer's feedback sentence is left to finish.
                break;
        }
    }
    // The listener is told on a change, not after each set of moments.
    if (question_on_screen(game) != question_up_) tell_controls(question_on_screen(game));
}

void ReadAloud::read_again(const ChoiceGame& game) {
    if (!on_ || !question_on_screen(game)) return;
    if (speech::Speaker* voice = speaker()) voice->say(question_reading(game.level_manager->get_current_trial()), speed_);
}

namespace {

class ReadAloudObserver : public PlayObserver {
public:
    explicit ReadAloudObserver(std::shared_ptr<ReadAloud> reader) : reader_(std::move(reader)) {}
    void on_moments(const ChoiceGame& game, const std::vector<Moment>& moments) override {
        reader_->on_moments(game, moments);
    }
    void on_key(const ChoiceGame& game, media::Key key) override {
        if (key == media::Key::R) reader_->read_again(game);
    }

private:
    // Shared with the caller of attach_read_aloud, whose later changes of speed or reading thus
    // reach this observer too.
    std::shared_ptr<ReadAloud> reader_;
};

}  // namespace

std::unique_ptr<PlayObserver> read_aloud_observer(std::shared_ptr<ReadAloud> reader) {
    return std::make_unique<ReadAloudObserver>(std::move(reader));
}

std::shared_ptr<ReadAloud> attach_read_aloud(ChoiceGame& game, const SenseSettings& settings) {
    auto reader = std::make_shared<ReadAloud>(speech::open_system_speaker);
    reader->set_reading(settings.reading_on, settings.reading_speed);
    game.observers.push_back(read_aloud_observer(reader));
    return reader;
}

}  // namespace kelmiro
