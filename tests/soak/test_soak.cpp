// The game under a seeded random stream of player input for many frames, on the
// headless backend (a software Screen, real fonts), with the invariants checked after
// every event and every update, now and then the window closed and the program started
// again on the same session folder, and at the end every row of the session file read
// back with Python's csv module. KELMIRO_SOAK_FRAMES sets the length (100,000 frames by
// default; ./dev soak runs a million), KELMIRO_SOAK_SEED the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "game.hpp"
#include "headless_backend.hpp"
#include "levels.hpp"
#include "random_player.hpp"
#include "game_driver.hpp"
#include "soak_checks.hpp"

namespace kelmiro::soak {
namespace {

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

std::string describe(const std::vector<media::Event>& events) {
    std::ostringstream out;
    for (const media::Event& e : events) {
        out << " [type " << static_cast<int>(e.type) << " key " << static_cast<int>(e.key) << (e.repeat ? " repeat" : "")
            << " button " << e.button << " at " << e.x << "," << e.y << " finger " << e.nx << "," << e.ny << " wheel "
            << e.wheel_y << "]";
    }
    return out.str();
}

// Draws whenever the state changed and on every 97th frame, which walks through every
// frame of the feedback's countdown over time: drawing every frame would make a million
// frames take hours on a software Screen of 1440 x 900.
constexpr long DRAW_EVERY = 97;

class Soak {
public:
    Soak(std::uint64_t seed, StudyOptions study, PlayerMix mix) : seed_(seed), study_(std::move(study)), player_(seed, mix) {
        start_program();
    }

    // Runs the frames; stops at the first frame that breaks an invariant.
    void run(long frames) {
        std::string drawn_state;
        for (frame_ = 0; frame_ < frames; ++frame_) {
            const std::vector<media::Event> events = player_.next_frame(*game_);
            bool keep_running = true;
            for (const media::Event& event : events) {
                keep_running = game_->handle_events({event});
                note(keep_running ? watch_->observe() : watch_->after_quit(), events);
                if (!keep_running) break;
            }
            game_->update();
            note(watch_->observe(), events);
            const std::string state(state_name(game_->state));
            ++visits_[state];
            if (state != drawn_state || frame_ % DRAW_EVERY == 0) {
                game_->draw();
                drawn_state = state;
                ++draws_;
            }
            if (!failures_.empty()) return;
            if (!keep_running) {
                end_program();
                start_program();
                drawn_state.clear();
            }
        }
        end_program();
    }

    const std::vector<std::string>& failures() const { return failures_; }
    const std::vector<ExpectedRow>& closed() const { return closed_; }
    const std::map<std::string, long>& visits() const { return visits_; }
    std::filesystem::path file() const { return logs_.path() / (std::string(Game::SESSION_NAME) + "_sessions.csv"); }
    int programs() const { return programs_; }
    long draws() const { return draws_; }

private:
    void start_program() {
        ++programs_;
        backend_ = std::make_unique<HeadlessBackend>();
        EngineOptions options;
        options.session_dir = logs_.path();
        const std::uint64_t level_seed = seed_ + static_cast<std::uint64_t>(programs_);
        options.make_levels = [this, level_seed]() -> std::unique_ptr<LevelSource> {
            return std::make_unique<RecordingLevels>(study_, static_cast<unsigned>(level_seed));
        };
        game_ = std::make_unique<Game>(*backend_, std::move(options));
        watch_ = std::make_unique<GameWatch>(*game_);
    }

    // As the program's clean-up: an open session closes as "stopped".
    void end_program() {
        game_->_finish_session("stopped");
        watch_->after_clean_up();
        closed_.insert(closed_.end(), watch_->closed_sessions().begin(), watch_->closed_sessions().end());
        game_.reset();
        backend_->shutdown();
        backend_.reset();
    }

    void note(const std::vector<std::string>& found, const std::vector<media::Event>& events) {
        for (const std::string& failure : found) {
            if (failures_.size() >= 10) return;
            failures_.push_back("seed " + std::to_string(seed_) + ", frame " + std::to_string(frame_) + ", state " +
                                std::string(state_name(game_->state)) + ": " + failure + "; the frame's events:" + describe(events));
        }
    }

    std::uint64_t seed_;
    StudyOptions study_;
    RandomPlayer player_;
    TempDir logs_;
    std::unique_ptr<HeadlessBackend> backend_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<GameWatch> watch_;
    std::vector<ExpectedRow> closed_;
    std::vector<std::string> failures_;
    std::map<std::string, long> visits_;
    long frame_ = 0;
    long draws_ = 0;
    int programs_ = 0;
};

struct Fixed1440x900 : ::testing::Environment {
    void SetUp() override { load_settings(media::Size{1920, 1080}); }
};
const auto* const screen_setup = ::testing::AddGlobalTestEnvironment(new Fixed1440x900);

// Which ground the soak must have covered for its checks to mean something.
struct Coverage {
    std::vector<std::string_view> states;
};

void soak(StudyOptions study, long frames, std::uint64_t seed, const Coverage& coverage) {
    PlayerMix mix;
    mix.quit = 3.0 / static_cast<double>(frames);  // the window is closed about three times
    Soak run(seed, std::move(study), mix);
    run.run(frames);
    for (const std::string& failure : run.failures()) ADD_FAILURE() << failure;
    if (!run.failures().empty()) return;

    // The session file, as Python's csv module reads it, and as the game writes it.
    const CsvRows rows = read_csv_rows(run.file());
    for (const std::string& failure : check_session_rows(rows, Game::SESSION_NAME, run.closed()))
        ADD_FAILURE() << "seed " << seed << ": " << failure;
    for (const std::string& failure : check_session_file(run.file(), Game::SESSION_NAME, run.closed()))
        ADD_FAILURE() << "seed " << seed << ": " << failure;

    // A soak that never got anywhere proves nothing.
    for (const std::string_view state : coverage.states)
        EXPECT_GT(run.visits().count(std::string(state)), 0u) << "the soak never reached " << state;
    int completed = 0, stopped = 0;
    for (const ExpectedRow& row : run.closed()) (row.status == "completed" ? completed : stopped)++;
    EXPECT_GT(completed, 0) << "no game was played to its end";
    EXPECT_GT(stopped, 0) << "no game was left";
    EXPECT_GT(run.programs(), 1) << "the window was never closed";
    std::printf("soak seed %llu: %ld frames, %ld drawn, %d program runs, %d games completed, %d stopped\n",
                static_cast<unsigned long long>(seed), frames, run.draws(), run.programs(), completed, stopped);
}

TEST(Soak, RandomPlayerAgainstTheGame) {
    const long frames = env_number("KELMIRO_SOAK_FRAMES", 100000);
    soak({}, frames, static_cast<std::uint64_t>(env_number("KELMIRO_SOAK_SEED", 20250301)),
         {{GAME_STATES::MENU, GAME_STATES::PLAYING, GAME_STATES::FEEDBACK, GAME_STATES::LEVEL_COMPLETE,
           GAME_STATES::GAME_COMPLETE, GAME_STATES::LICENSE}});
}

// The engine's study screens and memorise-first texts, which this game's own levels never use.
TEST(Soak, RandomPlayerWithStudyScreensAndTexts) {
    const long frames = env_number("KELMIRO_SOAK_FRAMES", 100000) / 2;
    soak({2, "두부 2,000원"}, frames, static_cast<std::uint64_t>(env_number("KELMIRO_SOAK_SEED", 20250301)) + 1,
         {{GAME_STATES::MENU, GAME_STATES::PLAYING, GAME_STATES::FEEDBACK, GAME_STATES::LEVEL_COMPLETE,
           GAME_STATES::GAME_COMPLETE}});
}

// The checks themselves must see a broken game: each corruption of a real game in the
// middle of a question is reported.
TEST(SoakChecks, ReportEveryBrokenInvariant) {
    struct Case {
        const char* what;
        void (*corrupt)(ChoiceGame&);
    };
    const Case cases[] = {
        {"unknown state", [](ChoiceGame& g) { g.state = State::game_over; }},
        {"focus index", [](ChoiceGame& g) { g.keyboard_focus_index = 4; }},
        {"feedback timer", [](ChoiceGame& g) { g.feedback_timer = -1; }},
        {"feedback without an answer pending", [](ChoiceGame& g) {
             g.state = State::feedback;
             g.feedback_timer = 10;
             g.pending_advance = false;
         }},
        {"disagree on an open session", [](ChoiceGame& g) { g.session_active = false; }},
        {"a session is open in state menu", [](ChoiceGame& g) { g.state = State::menu; }},
        {"run totals", [](ChoiceGame& g) { g.total_score = g.total_trials + 1; }},
        {"session counters", [](ChoiceGame& g) { g.session_logger->increment("correct_actions"); }},
        {"restarts moved", [](ChoiceGame& g) { g.session_logger->increment("restarts"); }},
        {"answers in the run", [](ChoiceGame& g) {
             ++g.total_trials;
             g.session_logger->increment("wrong_actions");
         }},
    };
    for (const Case& c : cases) {
        TestGame t;
        t.key(media::Key::Return);
        t.answer_by_keyboard(1);
        t.finish_feedback();
        ASSERT_EQ(check_game(*t.game), std::vector<std::string>{}) << "a sound game";
        c.corrupt(*t.game);
        const std::vector<std::string> found = check_game(*t.game);
        const bool named = std::any_of(found.begin(), found.end(),
                                       [&](const std::string& f) { return f.find(c.what) != std::string::npos; });
        EXPECT_TRUE(named) << c.what << " went unreported; found " << found.size() << " other failures";
    }
}

TEST(SoakChecks, ReportRowsThatDisagreeWithTheSessions) {
    const std::vector<std::string> header = {"game", "status", "started_at", "ended_at", "duration_seconds",
                                             "language", "levels_cleared", "correct_actions", "wrong_actions",
                                             "hints_used", "restarts", "score"};
    const std::vector<std::string> good = {Game::SESSION_NAME, "stopped", "2025-03-01T14:05:09",
                                           "2025-03-01T14:06:10", "61", "ko", "0", "3", "2", "0", "0", "3"};
    const std::vector<ExpectedRow> closed = {{"stopped", 3, 2}};
    ASSERT_EQ(check_session_rows({header, good}, Game::SESSION_NAME, closed), std::vector<std::string>{});

    struct Case {
        std::size_t field;
        const char* value;
        const char* what;
    };
    const Case cases[] = {
        {0, "other_game", "game"},         {1, "paused", "status"},      {2, "2025-03-01 14:05:09", "times"},
        {4, "-1", "whole number"},         {5, "en", "language"},        {6, "1", "untouched"},
        {11, "2", "score differs"},        {7, "4", "closed it"},        {1, "completed", "completed with 5"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> row = good;
        row[c.field] = c.value;
        const auto found = check_session_rows({header, row}, Game::SESSION_NAME, closed);
        const bool named = std::any_of(found.begin(), found.end(),
                                       [&](const std::string& f) { return f.find(c.what) != std::string::npos; });
        EXPECT_TRUE(named) << "field " << c.field << " = " << c.value << " went unreported";
    }
    std::vector<std::string> short_row = good;
    short_row.pop_back();
    EXPECT_FALSE(check_session_rows({header, short_row}, Game::SESSION_NAME, closed).empty());
    EXPECT_FALSE(check_session_rows({header, good, good}, Game::SESSION_NAME, closed).empty()) << "a row too many";
    EXPECT_FALSE(check_session_rows({good}, Game::SESSION_NAME, {}).empty()) << "no header";
}

}  // namespace
}  // namespace kelmiro::soak
