// The game's questions: money texts, one generated change question (Trial), and the
// level manager that keeps the player's place in the current level.
// Also the small interface the quiz engine needs of any level manager.
#pragma once

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "constants.hpp"

namespace kelmiro {

// "5,200원": digits grouped by three with commas, then 원; independent of any locale.
std::string money(long long value);
// The amount of a text that money() wrote; nothing for any other text.
std::optional<long long> money_amount(std::string_view text);

struct Trial {
    Trial() = default;
    // Derives answer, correct_index and prompt; image and study_text stay empty.
    Trial(std::vector<std::pair<std::string, int>> items, int total, int paid, int change,
          std::vector<std::string> options);

    std::vector<std::pair<std::string, int>> items;
    int total = 0;
    int paid = 0;
    int change = 0;
    std::string answer;
    std::vector<std::string> options;
    int correct_index = 0;
    std::string image;                       // picture question: a file under assets/icons
    std::string prompt;
    std::string study_text;                  // memorise-first text
    std::vector<std::string> option_images;  // one picture file per option
};

struct LevelInfo {
    int level = 0;            // 1-based
    int question = 0;         // 1-based; one past the last once the level is over
    int total_questions = 0;
    int score = 0;
    friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

struct StudyScreen {
    std::string title;
    std::string image;
    std::vector<std::string> lines;
};

// What the quiz engine relies on of a level manager.
class LevelSource {
public:
    virtual ~LevelSource() = default;
    virtual void start_level(int level_index) = 0;
    virtual const Trial& get_current_trial() const = 0;
    virtual bool check_answer(int option_index) = 0;
    virtual bool next_trial() = 0;
    virtual bool is_last_level() const = 0;
    virtual void next_level() = 0;
    virtual LevelInfo get_level_info() const = 0;
    virtual int get_current_level() const = 0;
    // Study screens of the level just started; none by default.
    virtual std::vector<StudyScreen> get_study_screens() const { return {}; }
};

// The steps of making one question that use no randomness, apart so that a test can
// feed them the draws of its choice.
// The four amounts the money handed over is chosen from: the next full thousand above
// the total, one and two thousand more, and the next full ten thousand above the total.
std::array<int, 4> _paid_choices(int total);
// The wrong amounts tried, in this order before they are shuffled.
std::array<int, 7> _change_candidates(int change);
// The right answer's text, then the texts of the first acceptable candidates (positive
// and not yet present) in the order given, up to OPTION_COUNT texts.
std::vector<std::string> _pick_options(int change, const std::array<int, 7>& candidates);

class LevelManager : public LevelSource {
public:
    using Generator = std::mt19937_64;

    LevelManager();  // seeded from the system: questions differ from run to run
    explicit LevelManager(Generator generator);

    void start_level(int level_index) override;
    const Trial& get_current_trial() const override;
    bool check_answer(int option_index) override;
    bool next_trial() override;
    bool is_last_level() const override;
    void next_level() override;
    LevelInfo get_level_info() const override;
    int get_current_level() const override { return current_level; }
    int get_total_levels() const { return TOTAL_LEVELS; }

    // One question of the given item count; uses no state of the manager but its generator.
    Trial _make_trial(const LevelConfig& config);

    int current_level = 0;
    int current_trial_index = 0;
    int score = 0;
    std::vector<Trial> trials;
    const Trial* current_trial = nullptr;

private:
    Generator rng_;
};

}  // namespace kelmiro
