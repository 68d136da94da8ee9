/*
 * Speaks a game's questions and feedback while reading is switched on, and tells a listener
 * whether reading is on and whether a question is up. The observer near the end receives the
 * game's updates and keys; it first brings the reader to the current settings and then hands it
 * the view, so a changed setting already holds for that same update. The speaker is opened when
 * first needed and then kept.
 */
#include "senses/read_aloud.hpp"

#include <utility>

#include "senses/reading_script.hpp"

namespace kelmiro {

ReadAloud::ReadAloud(SpeakerFactory open_speaker, SenseSource settings)
    : open_speaker_(std::move(open_speaker)), settings_(std::move(settings)) {}

// Null when there is no factory or it gave nothing, so callers that speak must check; after a
// failure the next call tries again.
speech::Speaker* ReadAloud::speaker() {
    if (!speaker_ && open_speaker_) speaker_ = open_speaker_();
    return speaker_.get();
}

// Switching off stops the voice at once; a new speed counts from the next call of say.
void ReadAloud::set_reading(bool on, int speed) {
    const bool was_on = on_;
    on_ = on;
    speed_ = speed;
    if (on_) speaker();
    else if (was_on && speaker_) speaker_->stop();
    tell_controls(question_up_);
}

void ReadAloud::follow_settings() {
    if (!settings_) return;
    const SenseSettings now = settings_();
    if (now.reading_on != on_ || now.reading_speed != speed_) set_reading(now.reading_on, now.reading_speed);
}

// The listener is called at once with the present state, so that new controls need not wait for a
// change.
void ReadAloud::set_controls_listener(ControlsListener listener) {
    controls_ = std::move(listener);
    tell_controls(question_up_);
}

void ReadAloud::tell_controls(bool question_up) {
    question_up_ = question_up;
    if (controls_) controls_(on_, question_up_);
}

void ReadAloud::on_moments(const PlayView& play) {
    for (const Moment& moment : play.moments) {
        // Leaves the loop, not the method: the controls must still hear of the question below
        // while reading is off.
        if (!on_) break;
        speech::Speaker* voice = speaker();
        if (voice == nullptr) break;
        switch (moment.kind) {
            case MomentKind::QuestionShown:
                voice->say(question_reading(play.trial), speed_);
                break;
            case MomentKind::Answered:
                voice->say({feedback_reading(play.feedback_text)}, speed_);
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
    if (play.question_on_screen() != question_up_) tell_controls(play.question_on_screen());
}

void ReadAloud::read_again(const PlayView& play) {
    if (!on_ || !play.question_on_screen()) return;
    if (speech::Speaker* voice = speaker()) voice->say(question_reading(play.trial), speed_);
}

namespace {

class ReadAloudObserver : public Extension {
public:
    explicit ReadAloudObserver(std::shared_ptr<ReadAloud> reader) : reader_(std::move(reader)) {}
    void on_play(const PlayView& play) override {
        // Only an update in which something happened is the reader's.
        if (play.moments.empty()) return;
        reader_->follow_settings();
        reader_->on_moments(play);
    }
    void on_key(const PlayView& play, media::Key key) override {
        reader_->follow_settings();
        if (key == media::Key::R) reader_->read_again(play);
    }

private:
    std::shared_ptr<ReadAloud> reader_;
};

}  // namespace

std::unique_ptr<Extension> read_aloud_observer(std::shared_ptr<ReadAloud> reader) {
    return std::make_unique<ReadAloudObserver>(std::move(reader));
}

std::shared_ptr<ReadAloud> attach_read_aloud(ChoiceGame& game, SenseSource settings) {
    // Brought to the settings at the first moment or key: until then nothing is read, and
    // the settings are not read before anyone plays.
    auto reader = std::make_shared<ReadAloud>(speech::open_system_speaker, std::move(settings));
    game.attach(read_aloud_observer(reader));
    // The caller and the observer share this one reader, so a listener set on it hears what the
    // game's updates change.
    return reader;
}

}  // namespace kelmiro
