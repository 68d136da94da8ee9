// Driving a real game into each of its states by the player's own inputs, for the tests
// and the bench alike. Two ways to play share the road: the bench's bare key presses
// (its frames and instruction counts must repeat from build to build), and TestGame's
// frames of a headless game that answers correctly, with its session files in a
// temporary folder and the real level manager behind a wrapper that records the answers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "choice_engine.hpp"
#include "game.hpp"
#include "headless_backend.hpp"
#include "levels.hpp"
#include "python.hpp"
#include "temp_dir.hpp"

namespace kelmiro {

// ---- Scenes: a game brought from its menu into one state ----------------------------

// One per state of the engine, and Study: playing, on a study screen of 13 lines (the
// engine's longest kind of screen), which needs a game made with scene_options(Study).
enum class Scene { Menu, Playing, Feedback, LevelComplete, GameComplete, License, Study };

// The scene of each of the engine's six states.
inline const std::vector<Scene> STATE_SCENES = {Scene::Menu,          Scene::Playing,      Scene::Feedback,
                                                Scene::LevelComplete, Scene::GameComplete, Scene::License};

// The state name the scene puts the game in, "study" for Study; and back.
std::string scene_name(Scene scene);
Scene scene_named(const std::string& name);
bool in_scene(const ChoiceGame& game, Scene scene);

// Session files in the given folder and questions from a fixed seed, so that every run
// draws the same texts; for Study, each level opens with the study screen.
EngineOptions scene_options(const std::filesystem::path& session_dir, Scene scene = Scene::Menu);

// How a driver plays: one key press as the game is to receive it, and the answer to the
// question on screen.
struct Player {
    std::function<void(media::Key)> key;
    std::function<void()> answer;
};

// Bare key presses with no update after them, every question answered on the focused option.
Player bare_keys(ChoiceGame& game);

// Updates until the feedback has run out.
void finish_feedback(ChoiceGame& game);
// From the menu or a level's question: answers until the level's summary.
void play_to_level_complete(ChoiceGame& game, const Player& player);
// From the menu: every level to the game's summary.
void play_to_game_complete(ChoiceGame& game, const Player& player);

// From a game just constructed (on the menu) into the scene; throws if it does not get there.
void enter_scene(ChoiceGame& game, Scene scene, const Player& player);
inline void enter_scene(ChoiceGame& game, Scene scene) { enter_scene(game, scene, bare_keys(game)); }

// One pass of the frame loop without the clock's wait: events, update, draw and present.
void play_frame(ChoiceGame& game);
// The same, but a feedback that would run out is wound back first, so the scene holds
// over any number of frames without changing what a frame costs.
void play_held_frame(ChoiceGame& game);

// ---- TestGame: a headless game for the tests ----------------------------------------

struct StudyOptions {
    int study_screens = 0;   // study screens at the start of every level
    std::string study_text;  // memorise-first text on every question
};

// The real level manager, with the options chosen recorded and the study material added
// that this game's own levels never have.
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
    void finish_feedback() { kelmiro::finish_feedback(*game); }
    // Each key a frame, each question answered correctly by keyboard.
    Player player();
    void enter(Scene scene) { enter_scene(*game, scene, player()); }
    void play_to_level_complete() { kelmiro::play_to_level_complete(*game, player()); }
    void play_to_game_complete() { kelmiro::play_to_game_complete(*game, player()); }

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
