// The answers file of real play on the desktop: the game as the program makes it, on a
// real SDL window under the dummy driver and its real frame loop at 60 frames a second,
// answered by queued SDL key, mouse and finger events after waits the test measures.
// Each row is read back with Python's csv module and checked against the question that
// was on the screen, the session row's counts and the time waited.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "desktop/desktop_game.hpp"
#include "game_driver.hpp"
#include "household/sense_settings.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "python.hpp"
#include "sdl_events.hpp"
#include "sessions/answer_rows.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void push(const SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&event)), 1) << SDL_GetError(); }

void push_key(SDL_Keycode key) { push(key_event(key)); }
void push_click(media::Point at) { push(click_event(at)); }
void push_finger(media::Point at, media::Size screen) { push(finger_event(at, screen)); }

// One answer as the test gave it.
struct Given {
    AnswerInput input;
    bool right;
    Trial trial;  // the question on the screen
    int option = 0;
    long long waited_ms = 0;  // from before the frame that first showed the options to the answer's event
};

constexpr long long FRAME_MS = 1000 / 60 + 1;

const char* word(AnswerInput input) {
    return input == AnswerInput::keyboard ? "keyboard" : input == AnswerInput::mouse ? "mouse" : "touch";
}

TEST(DesktopAnswers, KeysMouseAndTouchEachWriteARowOfTheQuestionShownAndTheTimeTaken) {
    TempDir dir;
    const fs::path sessions = dir.path() / "sessions";
    ASSERT_TRUE(save_sense_settings(sessions, SenseSettings{.sound_on = false}));
    std::vector<Given> given = {
        {AnswerInput::keyboard, true, {}}, {AnswerInput::mouse, false, {}}, {AnswerInput::touch, true, {}},
        {AnswerInput::keyboard, false, {}}, {AnswerInput::mouse, true, {}},
    };
    {
        media::SdlBackend backend;
        std::unique_ptr<ChoiceGame> game = make_desktop_game(backend, scene_options(sessions));
        const auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) game->run_frame();
        };
        frames(3);
        push_key(SDLK_SPACE);
        for (std::size_t i = 0; i < given.size(); ++i) {
            Given& g = given[i];
            // Frames until one shows the options; its start bounds when they first showed.
            Clock::time_point before_shown;
            for (int tries = 0; tries < 600; ++tries) {
                before_shown = Clock::now();
                game->run_frame();
                if (game->play().answering) break;
            }
            ASSERT_TRUE(game->play().answering) << "answer " << i;
            g.trial = game->level_manager->get_current_trial();
            const int count = static_cast<int>(g.trial.options.size());
            g.option = g.right ? g.trial.correct_index : (g.trial.correct_index + 1 + static_cast<int>(i % 3)) % count;
            if (g.input == AnswerInput::keyboard) {
                // The focus moves first; the answer is the Enter that follows.
                if (g.option % 2 == 1) push_key(SDLK_RIGHT);
                if (g.option / 2 == 1) push_key(SDLK_DOWN);
            }
            // Each wait another length, ending at another point of a frame.
            const auto wait = std::chrono::milliseconds(180 + 97 * static_cast<int>(i));
            while (Clock::now() - before_shown < wait) game->run_frame();
            ASSERT_TRUE(game->play().answering);
            const media::Point at = game->option_rects[static_cast<std::size_t>(g.option)].center();
            const Clock::time_point answered = Clock::now();
            switch (g.input) {
                case AnswerInput::keyboard: push_key(SDLK_RETURN); break;
                case AnswerInput::mouse: push_click(at); break;
                case AnswerInput::touch: push_finger(at, {game->screen->width(), game->screen->height()}); break;
            }
            game->run_frame();
            g.waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(answered - before_shown).count();
            ASSERT_EQ(game->state, State::feedback) << "answer " << i;
        }
        push_key(SDLK_ESCAPE);
        frames(2);
    }

    const CsvRows session = read_session_rows(sessions / (std::string(Game::SESSION_NAME) + "_sessions.csv"));
    ASSERT_EQ(session.size(), 1u);
    const fs::path answers_file = sessions / (std::string(Game::SESSION_NAME) + "_answers.csv");
    const CsvRows rows = read_csv_rows(answers_file);
    ASSERT_EQ(rows.size(), 1 + given.size());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"session_started_at", "level", "question", "items", "total_price",
                                                 "paid", "correct_change", "chosen_change", "correct", "answer_ms",
                                                 "input", "reading"}));
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        const Given& g = given[i];
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), 12u);
        // The join: the session's own started_at.
        EXPECT_EQ(row[0], session[0][2]);
        EXPECT_EQ(row[1], "1");
        EXPECT_EQ(row[2], std::to_string(i + 1));
        EXPECT_EQ(row[3], std::to_string(g.trial.items.size()));
        int sum = 0;
        for (const auto& item : g.trial.items) sum += item.second;
        EXPECT_EQ(row[4], std::to_string(sum));
        EXPECT_EQ(row[5], std::to_string(g.trial.paid));
        EXPECT_EQ(row[6], std::to_string(g.trial.paid - sum));
        EXPECT_EQ(money(std::stoll(row[7])), g.trial.options[static_cast<std::size_t>(g.option)]);
        EXPECT_EQ(row[8], g.right ? "1" : "0");
        const long long ms = std::stoll(row[9]);
        EXPECT_GE(ms, g.waited_ms - 2 * FRAME_MS) << "waited " << g.waited_ms;
        EXPECT_LE(ms, g.waited_ms + 2 * FRAME_MS) << "waited " << g.waited_ms;
        EXPECT_EQ(row[10], word(g.input));
        EXPECT_EQ(row[11], "0");
        ++counts[row[8]];
    }
    // The session row counts the same answers right and wrong.
    EXPECT_EQ(session[0][7], std::to_string(counts["1"]));
    EXPECT_EQ(session[0][8], std::to_string(counts["0"]));
}

}  // namespace
}  // namespace kelmiro
