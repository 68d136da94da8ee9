/*
 * Drives a ChoiceGame from its menu into a requested state through key-down events and updates,
 * then compares the state reached with the name scene_state gives. scene_options supplies the
 * seeded questions, and study_options starts from it and swaps only the level factory. enter_study
 * therefore needs a game made with study_options. Once a scene is reached, held_frame can repeat
 * it over many frames.
 */
#include "game_scenes.hpp"

#include <cstdlib>
#include <stdexcept>

#include "constants.hpp"
#include "levels.hpp"

namespace kelmiro::bench {

namespace {

void press(ChoiceGame& game, media::Key key) { game.handle_events({media::Event::key_down(key)}); }

// Answers the focused option and lets the feedback run out.
void answer(ChoiceGame& game) {
    press(game, media::Key::Return);
    while (game.state == GAME_STATES::FEEDBACK) game.update();
}

// answer comes back only after the feedback has ended, so the loop test sees either the next
// question or the end of the level. Whether the focused option was right makes no difference here.
void play_level(ChoiceGame& game) {
    while (game.state == GAME_STATES::PLAYING) answer(game);
}

// The constructors are inherited and only the study screens are overridden, so the same seed goes
// into the same question code.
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

EngineOptions study_options(const std::filesystem::path& session_dir) {
    EngineOptions options = scene_options(session_dir);
    // The seed must stay equal to the one in scene_options, or the two sets of questions differ.
    options.make_levels = [] { return std::make_unique<StudyLevels>(LevelManager::Generator(20250301)); };
    return options;
}

void enter_study(ChoiceGame& game) {
    press(game, media::Key::Return);
    if (!game.level_study_active()) throw std::logic_error("the game did not open its study screen");
}

EngineOptions scene_options(const std::filesystem::path& session_dir) {
    EngineOptions options;
    options.session_dir = session_dir;
    options.make_levels = [] { return std::make_unique<LevelManager>(LevelManager::Generator(20250301)); };
    return options;
}

std::string scene_state(Scene scene) {
    switch (scene) {
        case Scene::Menu: return std::string(GAME_STATES::MENU);
        case Scene::Playing: return std::string(GAME_STATES::PLAYING);
        case Scene::Feedback: return std::string(GAME_STATES::FEEDBACK);
        case Scene::LevelComplete: return std::string(GAME_STATES::LEVEL_COMPLETE);
        case Scene::GameComplete: return std::string(GAME_STATES::GAME_COMPLETE);
        case Scene::License: return std::string(GAME_STATES::LICENSE);
    }
    // Reached only by a value outside the enumerators; without a default case, compiler switch
    // warnings can point to a scene that was added but not named.
    throw std::invalid_argument("unknown scene");
}

void enter(ChoiceGame& game, Scene scene) {
    if (game.state != GAME_STATES::MENU) throw std::logic_error("scenes start from the menu");
    switch (scene) {
        case Scene::Menu: break;
        case Scene::License: press(game, media::Key::I); break;
        case Scene::Playing: press(game, media::Key::Return); break;
        case Scene::Feedback:
            press(game, media::Key::Return);
            // No update runs between the two presses, so handle_events itself has to leave the
            // menu before the second Return can answer.
            press(game, media::Key::Return);
            break;
        case Scene::LevelComplete:
            press(game, media::Key::Return);
            play_level(game);
            break;
        case Scene::GameComplete:
            press(game, media::Key::Return);
            play_level(game);
            // play_level returns at once when Space has not opened a level, so the loop ends as
            // soon as the state is no longer LEVEL_COMPLETE.
            while (game.state == GAME_STATES::LEVEL_COMPLETE) {
                press(game, media::Key::Space);
                play_level(game);
            }
            break;
    }
    if (game.state != scene_state(scene)) throw std::logic_error("the game did not reach " + scene_state(scene));
}

void frame(ChoiceGame& game) {
    game.handle_events();
    game.update();
    game.draw();
}

void held_frame(ChoiceGame& game) {
    if (game.state == GAME_STATES::FEEDBACK && game.feedback_timer <= 1) game.feedback_timer = FEEDBACK_DURATION;
    frame(game);
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmiro-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // buffer, and pattern is the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kelmiro::bench
