/*
 * Plays a game from its menu into a chosen scene through the key and answer functions of a Player,
 * then checks that it arrived. enter_scene picks how far to play, and the play_to functions loop
 * on the engine's state, running each feedback out between answers. TestGame builds a headless
 * game whose levels come from RecordingLevels, which forwards to the real manager and keeps its
 * own copy of the current question. The loops serve both kinds of Player, so they rely only on the
 * game's state and not on how a key is delivered.
 */
#include "game_driver.hpp"

#include <stdexcept>

#include "constants.hpp"

namespace kelmiro {

// ---- Scenes ---------------------------------------------------------------------------

namespace {

// The seed of every scene: the same questions, so the same texts on every frame.
constexpr unsigned SCENE_SEED = 20250301;

// Gives the same single screen whatever the level, with 13 priced lines running from 1150 (1000 +
// 150 * 1) to 2950 (1000 + 150 * 13), so the text to draw stays fixed.
class StudyLevels : public LevelManager {
public:
    using LevelManager::LevelManager;
    std::vector<StudyScreen> get_study_screens() const override {
        StudyScreen screen{"오늘의 장보기 목록", "", {}};
        for (int i = 1; i <= 13; ++i)
            screen.lines.push_back(std::to_string(i) + ". 두부 한 모 " + std::to_string(1000 + 150 * i) + "원");
        return {screen};
    }
};

}  // namespace

std::string scene_name(Scene scene) {
    switch (scene) {
        case Scene::Menu: return std::string(GAME_STATES::MENU);
        case Scene::Playing: return std::string(GAME_STATES::PLAYING);
        case Scene::Feedback: return std::string(GAME_STATES::FEEDBACK);
        case Scene::LevelComplete: return std::string(GAME_STATES::LEVEL_COMPLETE);
        case Scene::GameComplete: return std::string(GAME_STATES::GAME_COMPLETE);
        case Scene::License: return std::string(GAME_STATES::LICENSE);
        case Scene::Study: return "study";
    }
    // Reached only by a value outside the enum, since each named scene returns above.
    throw std::invalid_argument("unknown scene");
}

Scene scene_named(const std::string& name) {
    for (const Scene scene : STATE_SCENES)
        if (scene_name(scene) == name) return scene;
    // STATE_SCENES leaves Study out, so its name needs a test of its own.
    if (name == scene_name(Scene::Study)) return Scene::Study;
    throw std::invalid_argument("no state named " + name);
}

bool in_scene(const ChoiceGame& game, Scene scene) {
    // Study is no engine state: the game is then in the playing state, and only
    // level_study_active() tells the two apart.
    return scene == Scene::Study ? game.level_study_active() : state_name(game.state) == scene_name(scene);
}

EngineOptions scene_options(const std::filesystem::path& session_dir, Scene scene) {
    EngineOptions options;
    options.session_dir = session_dir;
    // Both factories build a new generator from the seed on each call, so a manager made later
    // starts from the same sequence as the first.
    if (scene == Scene::Study)
        options.make_levels = [] { return std::make_unique<StudyLevels>(LevelManager::Generator(SCENE_SEED)); };
    else
        options.make_levels = [] { return std::make_unique<LevelManager>(LevelManager::Generator(SCENE_SEED)); };
    return options;
}

Player bare_keys(ChoiceGame& game) {
    // The Player keeps a reference to the game, which must outlive it.
    const auto press = [&game](media::Key key) { game.handle_events({media::Event::key_down(key)}); };
    return {press, [press] { press(media::Key::Return); }};
}

void finish_feedback(ChoiceGame& game) {
    for (int guard = 0; game.state == State::feedback; ++guard) {
        // Lets FEEDBACK_DURATION + 1 updates pass before throwing, so a feedback that never ends
        // fails the run instead of hanging it.
        if (guard > FEEDBACK_DURATION) throw std::logic_error("the feedback never ran out");
        game.update();
    }
}

void play_to_level_complete(ChoiceGame& game, const Player& player) {
    if (game.state == State::menu) player.key(media::Key::Return);
    while (game.state == State::playing) {
        // When an answer leaves the state at playing, finish_feedback returns at once and the loop
        // simply answers again.
        player.answer();
        finish_feedback(game);
    }
}

void play_to_game_complete(ChoiceGame& game, const Player& player) {
    play_to_level_complete(game, player);
    while (game.state == State::level_complete) {
        player.key(media::Key::Space);
        // Once Space has led to the game's summary this call does nothing, as the state is neither
        // menu nor playing, and the loop ends.
        play_to_level_complete(game, player);
    }
}

void enter_scene(ChoiceGame& game, Scene scene, const Player& player) {
    // The key presses below are counted from the menu; from another state the same keys would lead
    // elsewhere.
    if (game.state != State::menu) throw std::logic_error("scenes start from the menu");
    switch (scene) {
        case Scene::Menu: break;
        case Scene::License: player.key(media::Key::I); break;
        // Both need the same key; which one is reached depends on the levels the game was made
        // with, and the check at the end catches a mismatch.
        case Scene::Playing:
        case Scene::Study: player.key(media::Key::Return); break;
        case Scene::Feedback:
            player.key(media::Key::Return);
            player.answer();
            break;
        case Scene::LevelComplete: play_to_level_complete(game, player); break;
        case Scene::GameComplete: play_to_game_complete(game, player); break;
    }
    if (!in_scene(game, scene)) throw std::logic_error("the game did not reach " + scene_name(scene));
}

void play_frame(ChoiceGame& game) {
    game.handle_events();
    game.update();
    game.draw();
}

void play_held_frame(ChoiceGame& game) {
    // The rewind has to come before the frame's update, which would otherwise end the feedback and
    // leave the scene.
    if (game.state == State::feedback && game.feedback_timer <= 1) game.feedback_timer = FEEDBACK_DURATION;
    play_frame(game);
}

// ---- TestGame -------------------------------------------------------------------------

RecordingLevels::RecordingLevels(StudyOptions study, unsigned seed)
    : inner(LevelManager::Generator(seed)), study_(std::move(study)) {}

// Callers of get_current_trial() see this copy, not the manager's trial, so it must be taken again
// after each move to another question. The study text overwrites the trial's own even when it is
// empty.
void RecordingLevels::refresh() {
    current_ = inner.get_current_trial();
    current_.study_text = study_.study_text;
}

void RecordingLevels::start_level(int level_index) {
    inner.start_level(level_index);
    refresh();
}

bool RecordingLevels::check_answer(int option_index) {
    // Recorded before the manager judges it, so wrong answers are kept as well.
    answers.push_back(option_index);
    return inner.check_answer(option_index);
}

bool RecordingLevels::next_trial() {
    const bool more = inner.next_trial();
    // Refreshed even when no trial is left, so the copy follows whatever the manager then reports.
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
        // A plain pointer to an object that the returned unique_ptr owns: it is set only when the
        // factory runs and is valid only as long as that object lives.
        levels = made.get();
        return made;
    };
    options.session_dir = logs.path();
    // The game is declared last in the class and so destroyed first, before the backend and the
    // folder it was given.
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
    // Reaches options 0 to 3, all in one frame: option 3 gives Right (3 % 2 = 1), Down (3 / 2 = 1)
    // and Return, option 0 only Return.
    if (option_index % 2 == 1) events.push_back(media::Event::key_down(media::Key::Right));
    if (option_index / 2 == 1) events.push_back(media::Event::key_down(media::Key::Down));
    events.push_back(media::Event::key_down(media::Key::Return));
    step(events);
}

Player TestGame::player() {
    // The correct option is looked up at each answer, not when the Player is made, so one Player
    // serves a whole game.
    return {[this](media::Key k) { key(k); }, [this] { answer_by_keyboard(trial().correct_index); }};
}

std::string TestGame::play_case() const {
    if (game->state != State::playing) return std::string(state_name(game->state));
    // Study screens are tested before the study phase, so they give the name when both hold.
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
