// A Game on the headless backend with its session files in a temporary folder, and the
// real level manager behind a thin wrapper that records the options chosen and can add
// study screens and a memorise-first text (which this game's own levels never have).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game.hpp"
#include "headless_backend.hpp"
#include "levels.hpp"
#include "session_files.hpp"

namespace kelmiro {

struct StudyOptions {
    int study_screens = 0;   // study screens at the start of every level
    std::string study_text;  // memorise-first text on every question
};

class RecordingLevels : public LevelSource {
public:
    RecordingLevels(StudyOptions study, unsigned seed);

    void start_level(int level_index) override;
    const Trial& get_current_trial() const override { return current_; }
    bool check_answer(int option_index) override;
    bool next_trial() override;
    bool is_last_level() const override { return inner.is_last_level(); }
    void next_level() override { inner.next_level(); }
    LevelInfo get_level_info() const override { return inner.get_level_info(); }
    int get_current_level() const override { return inner.get_current_level(); }
    std::vector<StudyScreen> get_study_screens() const override;

    LevelManager inner;
    std::vector<int> answers;  // every option index passed to check_answer, in order

private:
    void refresh();
    StudyOptions study_;
    Trial current_;
};

class TestGame {
public:
    explicit TestGame(StudyOptions study = {}, unsigned seed = 7);

    // One frame without drawing: the given events, then the update.
    void step(const std::vector<media::Event>& events = {});
    void steps(int count);
    void key(media::Key key) { step({media::Event::key_down(key)}); }
    void click(media::Point at) { step({media::Event::mouse_down(at.x, at.y)}); }
    // From the focus on option 0 (where every question starts) onto the option, then Enter.
    void answer_by_keyboard(int option_index);
    // Frames until the feedback has run out.
    void finish_feedback();
    // From the menu: a new game, then answers until the given state is reached.
    void play_to_level_complete();
    void play_to_game_complete();

    std::string play_case() const;  // the state, with the case of playing spelled out
    const Trial& trial() const { return game->level_manager->get_current_trial(); }
    CsvRows rows() const { return read_session_rows(game->session_logger->file_path()); }
    std::vector<std::string> statuses() const;

    TempDir logs;
    HeadlessBackend backend;
    RecordingLevels* levels = nullptr;
    std::unique_ptr<Game> game;
};

}  // namespace kelmiro
