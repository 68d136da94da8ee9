// The moments of play that the senses around the game follow (sounds, reading aloud).
// They are worked out by comparing the game after each update with the game after the
// one before, so the play state machine makes no calls into them and never waits for
// them. Portable: no platform, no clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "levels.hpp"
#include "media/events.hpp"

namespace kelmiro {

class ChoiceGame;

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

// Remembers what the game looked like after the last update.
class MomentTracker {
public:
    // The moments since the last call, in the order they happened.
    std::vector<Moment> after_update(const ChoiceGame& game);

private:
    std::string last_state_;
    bool last_answering_ = false;
    LevelInfo last_info_;
};

// Something that follows play from outside it. Told once per update, after it, and only
// when something happened; it must return at once (no waiting for a device or a voice).
class PlayObserver {
public:
    virtual ~PlayObserver() = default;
    virtual void on_moments(const ChoiceGame& game, const std::vector<Moment>& moments) = 0;
    // Every key pressed (not held), after the game has handled it; the game itself
    // ignores the keys that only an observer uses (R, read the question again).
    virtual void on_key(const ChoiceGame& /*game*/, media::Key /*key*/) {}
};

// True while the question on the screen takes an answer (no study screen or text before it).
bool answering(const ChoiceGame& game);

}  // namespace kelmiro
