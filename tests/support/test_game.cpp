/*
 * Drives a real Game for tests without a display. TestGame hands the engine a factory for
 * RecordingLevels, which passes calls on to the real level manager while noting answers and
 * overlaying study text. Every helper feeds events through step(), so each key or click costs one
 * update and the feedback timer moves with it.
 */
#include "test_game.hpp"

#include <stdexcept>

namespace kelmiro {

RecordingLevels::RecordingLevels(StudyOptions study, unsigned seed)
    : inner(LevelManager::Generator(seed)), study_(std::move(study)) {}

void RecordingLevels::refresh() {
    // A copy, so that the study text can be laid over it; it must be renewed whenever inner moves
    // to another trial.
    current_ = inner.get_current_trial();
    current_.study_text = study_.study_text;
}

void RecordingLevels::start_level(int level_index) {
    inner.start_level(level_index);
    refresh();
}

bool RecordingLevels::check_answer(int option_index) {
    answers.push_back(option_index);
    return inner.check_answer(option_index);
}

bool RecordingLevels::next_trial() {
    const bool more = inner.next_trial();
    refresh();
    return more;
}

std::vector<StudyScreen> RecordingLevels::get_study_screens() const {
    std::vector<StudyScreen> screens;
    for (int i = 0; i < study_.study_screens; ++i) screens.push_back({"살펴보기 " + std::to_string(i + 1), "", {"두부"}});
    return screens;
}

TestGame::TestGame(StudyOptions study, unsigned seed) {
    EngineOptions options;
    options.make_levels = [this, study, seed] {
        auto made = std::make_unique<RecordingLevels>(study, seed);
        // A plain pointer kept for the tests, taken before ownership leaves with the return.
        levels = made.get();
        return made;
    };
    options.session_dir = logs.path();
    // TestGame declares game last, so it is destroyed before the backend and the folder it uses.
    game = std::make_unique<Game>(backend, std::move(options));
}

void TestGame::step(const std::vector<media::Event>& events) {
    game->handle_events(events);
    game->update();
}

void TestGame::steps(int count) {
    for (int i = 0; i < count; ++i) step();
}

void TestGame::answer_by_keyboard(int option_index) {
    // Every question starts with the focus on option 0, top left of a grid of two columns.
    std::vector<media::Event> events;
    // Option 3 takes Right, Down and Return, all in one frame.
    if (option_index % 2 == 1) events.push_back(media::Event::key_down(media::Key::Right));
    if (option_index / 2 == 1) events.push_back(media::Event::key_down(media::Key::Down));
    events.push_back(media::Event::key_down(media::Key::Return));
    step(events);
}

void TestGame::finish_feedback() {
    for (int guard = 0; game->state == GAME_STATES::FEEDBACK; ++guard) {
        // Turns a stuck timer into an exception instead of an endless loop.
        if (guard > FEEDBACK_DURATION) throw std::logic_error("the feedback never ran out");
        step();
    }
}

void TestGame::play_to_level_complete() {
    if (game->state == GAME_STATES::MENU) key(media::Key::Return);
    while (game->state == GAME_STATES::PLAYING) {
        answer_by_keyboard(trial().correct_index);
        finish_feedback();
    }
}

void TestGame::play_to_game_complete() {
    play_to_level_complete();
    // The last level ends in another state than LEVEL_COMPLETE, which ends the loop.
    while (game->state == GAME_STATES::LEVEL_COMPLETE) {
        key(media::Key::Space);
        play_to_level_complete();
    }
}

std::string TestGame::play_case() const {
    if (game->state != GAME_STATES::PLAYING) return game->state;
    if (game->level_study_active()) return "playing/study screens";
    if (game->study_phase) return "playing/study phase";
    return "playing/answering";
}

std::vector<std::string> TestGame::statuses() const {
    std::vector<std::string> result;
    for (const auto& row : rows()) result.push_back(row.at(1));
    return result;
}

}  // namespace kelmiro
