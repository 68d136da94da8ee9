// What play looks like from outside it: a plain value that the engine builds once per
// update (PlayView), and the moments of play that the senses around the game follow
// (sounds, reading aloud), worked out by comparing each view with the one before, so the
// play state machine makes no calls into them and never waits for them. Portable: no
// platform, no clock, and nothing of the engine itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "constants.hpp"
#include "levels.hpp"

namespace kelmiro {

enum class MomentKind {
    QuestionShown,  // a question can be answered now (a new one, or the first after its study text)
    Answered,       // an answer was given; `correct` says which
    LevelFinished,  // the level's summary appeared
    GameFinished,   // the game's summary appeared
    LeftPlay,       // the player left a level for the start screen
};

struct Moment {
    MomentKind kind = MomentKind::QuestionShown;
    bool correct = false;
    friend bool operator==(const Moment&, const Moment&) = default;
};

// What gave an answer: a key, a mouse button or a finger.
enum class AnswerInput { keyboard, mouse, touch };

// The outcome of one answer, as the engine decided it.
struct Answer {
    bool correct = false;
    int level = 0;     // 1-based, as the header bar shows it
    int question = 0;  // 1-based
    int chosen_index = 0;
    std::string chosen;  // the amount chosen, as its button shows it
    AnswerInput input = AnswerInput::keyboard;
    friend bool operator==(const Answer&, const Answer&) = default;
};

// Play after an update.
struct PlayView {
    State state = State::menu;
    bool answering = false;  // the question on the screen takes an answer (no study screen or text before it)
    bool feedback_running = false;  // the feedback timer still counts down
    // In a level (playing or feedback): its progress and the question on the screen.
    bool in_level = false;
    LevelInfo level;
    Trial trial;
    std::optional<Answer> answer;  // the last answer given; none before the first
    std::string feedback_text;     // the sentence shown for the last answer
    std::vector<Moment> moments;   // since the update before, in the order they happened

    // A question is on the screen to be read again (also during its feedback).
    bool question_on_screen() const { return answering || state == State::feedback; }
};

// Remembers the view after the last update.
class MomentTracker {
public:
    // The moments between the last view and this one, in the order they happened.
    std::vector<Moment> after_update(const PlayView& now);

private:
    State last_state_ = State::menu;
    bool last_answering_ = false;
    LevelInfo last_info_;
};

}  // namespace kelmiro
