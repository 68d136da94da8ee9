#include "choice_engine_view.hpp"

namespace kelmiro {

std::vector<Moment> MomentTracker::after_update(const PlayView& now) {
    std::vector<Moment> moments;
    const State state = now.state;
    const bool was_in_level = last_state_ == State::playing || last_state_ == State::feedback;

    if (state == State::feedback && last_state_ != State::feedback) {
        // The engine's own verdict: the sentence on the screen may say anything.
        moments.push_back({MomentKind::Answered, now.answer && now.answer->correct});
    }
    if (state == State::level_complete && last_state_ != State::level_complete) {
        moments.push_back({MomentKind::LevelFinished});
    }
    if (state == State::game_complete && last_state_ != State::game_complete) {
        moments.push_back({MomentKind::GameFinished});
    }
    if (state == State::menu && was_in_level) moments.push_back({MomentKind::LeftPlay});
    if (now.answering &&
        (!last_answering_ || now.level.level != last_info_.level || now.level.question != last_info_.question)) {
        moments.push_back({MomentKind::QuestionShown});
    }

    last_state_ = state;
    last_answering_ = now.answering;
    // Kept through the feedback, which shows the question just answered.
    if (now.in_level) last_info_ = now.level;
    return moments;
}

}  // namespace kelmiro
