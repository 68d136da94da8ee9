// Reading aloud ("읽어 주기"): follows play and tells a speaker what to read. A question
// that appears is read (prompt, then options), an answer's feedback sentence after it;
// a new question, leaving a level or turning reading off stops what is being read. The
// R key and the page's "다시 듣기" button read the question on the screen again.
// Portable: the voice is a speech::Speaker, opened the first time reading is on, so a
// player who never turns reading on never starts a speech service.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "choice_engine.hpp"
#include "media/events.hpp"
#include "household/sense_settings.hpp"
#include "speech/speech.hpp"

namespace kelmiro {

// The settings of whoever plays now; asked again at every moment and key, so a player
// picked or a setting changed counts from the next one.
using SenseSource = std::function<SenseSettings()>;

class ReadAloud {
public:
    using SpeakerFactory = std::function<std::unique_ptr<speech::Speaker>()>;
    // Told whenever what the page's "다시 듣기" button depends on may have changed.
    using ControlsListener = std::function<void(bool reading_on, bool question_up)>;

    // `settings`: those the reader follows (none: it stays as set_reading leaves it).
    explicit ReadAloud(SpeakerFactory open_speaker, SenseSource settings = {});

    // Off stops what is being read at once. Speed 1..3 (slow, usual, quick).
    void set_reading(bool on, int speed);
    // Brought to its settings now when they changed: a change that turns reading off
    // stops it at once. Also done at every moment and key.
    void follow_settings();
    bool reading_on() const { return on_; }
    int reading_speed() const { return speed_; }

    void on_moments(const PlayView& play);
    // The question on the screen, from its prompt again; nothing without one or with reading off.
    void read_again(const PlayView& play);

    void set_controls_listener(ControlsListener listener);

private:
    speech::Speaker* speaker();
    void tell_controls(bool question_up);

    SpeakerFactory open_speaker_;
    SenseSource settings_;
    std::unique_ptr<speech::Speaker> speaker_;
    ControlsListener controls_;
    bool on_ = false;
    int speed_ = speech::SPEED_USUAL;
    bool question_up_ = false;
};

// The extension that hands play's moments and the R key to the reader it shares, first
// bringing the reader to its settings.
std::unique_ptr<Extension> read_aloud_observer(std::shared_ptr<ReadAloud> reader);

// A reader on the system's voice, following `settings`, attached to the game; kept by
// the game, and returned for whoever changes the settings and must stop it at once
// (follow_settings).
std::shared_ptr<ReadAloud> attach_read_aloud(ChoiceGame& game, SenseSource settings);

}  // namespace kelmiro
