/*
 * Compares the game after an update with the state, answering flag and level info kept from the
 * previous call, and turns the differences into moments. The kept values are overwritten last, so
 * the checks see the older game, and a second call on an unchanged game yields nothing.
 */
#include "play_moments.hpp"

#include "choice_engine.hpp"

namespace kelmiro {

bool answering(const ChoiceGame& game) {
    return game.state == GAME_STATES::PLAYING && !game.level_study_active() && !game.study_phase;
}

std::vector<Moment> MomentTracker::after_update(const ChoiceGame& game) {
    std::vector<Moment> moments;
    const std::string& state = game.state;
    const bool now_answering = answering(game);
    const bool in_level = state == GAME_STATES::PLAYING || state == GAME_STATES::FEEDBACK;
    const LevelInfo info = in_level ? game.level_manager->get_level_info() : LevelInfo{};
    const bool was_in_level = last_state_ == GAME_STATES::PLAYING || last_state_ == GAME_STATES::FEEDBACK;

    if (state == GAME_STATES::FEEDBACK && last_state_ != GAME_STATES::FEEDBACK) {
        // An answer counts as correct when the feedback text equals the language's "correct" text
        // exactly.
        moments.push_back({MomentKind::Answered, game.feedback_text == game.language_manager->get_text("correct")});
    }
    if (state == GAME_STATES::LEVEL_COMPLETE && last_state_ != GAME_STATES::LEVEL_COMPLETE) {
        moments.push_back({MomentKind::LevelFinished});
    }
    if (state == GAME_STATES::GAME_COMPLETE && last_state_ != GAME_STATES::GAME_COMPLETE) {
        moments.push_back({MomentKind::GameFinished});
    }
    if (state == GAME_STATES::MENU && was_in_level) moments.push_back({MomentKind::LeftPlay});
    // Level and question are both compared: going from question 5 of one level to question 5 of
    // the next differs in the level alone.
    if (now_answering && (!last_answering_ || info.level != last_info_.level || info.question != last_info_.question)) {
        moments.push_back({MomentKind::QuestionShown});
    }

    last_state_ = state;
    last_answering_ = now_answering;
    // Kept through the feedback, which shows the question just answered.
    if (in_level) last_info_ = info;
    return moments;
}

}  // namespace kelmiro
