// The quiz engine driven through its own events on the headless backend, with the real
// level manager, the real renderer and session files read back by Python's csv module.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "choice_engine.hpp"
#include "game_driver.hpp"

namespace kelmiro {
namespace {

using media::Event;
using media::Key;
using media::Point;
using media::Rect;

Point centre_of(const Rect& r) { return r.center(); }

// Screen size globals are read by the constructor and by _layout; every test leaves them as found.
class ScreenSize {
public:
    // Declare it before the TestGame. The constructor of the game then sees the new size, and
    // because locals are destroyed in reverse order the old size comes back only after the game is
    // gone.
    ScreenSize(int width, int height) : width_(SCREEN_WIDTH), height_(SCREEN_HEIGHT) {
        SCREEN_WIDTH = width;
        SCREEN_HEIGHT = height;
    }
    ~ScreenSize() {
        SCREEN_WIDTH = width_;
        SCREEN_HEIGHT = height_;
    }

private:
    int width_, height_;
};

// ---- Construction and frame loop --------------------------------------------------

TEST(ChoiceEngineConstruction, OpensTheWindowAndWaitsOnTheMenuWithNoSession) {
    ScreenSize size(1440, 900);
    TestGame t;
    EXPECT_EQ(t.backend.starts, 1);
    EXPECT_EQ(t.backend.window_size, (media::Size{1440, 900}));
    EXPECT_TRUE(t.backend.resizable);
    EXPECT_EQ(t.backend.caption, "Kelmiro");
    // Compares addresses: the game draws on the backend's own window, so what the tests read from
    // window() is what the game presented.
    EXPECT_EQ(t.game->screen, &t.backend.window());
    EXPECT_EQ(t.game->state, State::menu);
    EXPECT_EQ(t.game->feedback_color, COLORS::SUCCESS);
    EXPECT_TRUE(t.game->option_rects.empty());
    EXPECT_FALSE(t.game->board_rect.has_value());
    EXPECT_FALSE(t.game->session_active);
    // The one place the tests spell the game key out; everywhere else it is Game::SESSION_NAME.
    EXPECT_EQ(t.game->session_logger->game_key, "norvik_39_kelmiro");
    // The logger knows its path from the start, but the file must not exist until there is
    // something to record. That is why the tests can read the rows of a game that never ended a
    // session and get none.
    EXPECT_EQ(t.game->session_logger->file_path().parent_path(), t.logs.path());
    EXPECT_FALSE(std::filesystem::exists(t.game->session_logger->file_path()));
}

TEST(ChoiceEngineLoop, QuitFrameIsStillUpdatedDrawnAndPacedThenRunShutsDown) {
    TestGame t;
    // Both helpers use step(), which neither draws nor paces. The counts of ticks and presents
    // below therefore belong to the single frame that run() makes.
    t.key(Key::Return);
    t.answer_by_keyboard(0);
    ASSERT_EQ(t.game->state, State::feedback);
    const int timer = t.game->feedback_timer;

    // The quit stands first in the queue on purpose: if the Esc behind it were still handled, the
    // state would be menu instead of feedback.
    t.backend.queue({Event::quit(), Event::key_down(Key::Escape)});
    t.game->run();

    EXPECT_EQ(t.backend.ticks, std::vector<int>{60});
    EXPECT_EQ(t.backend.window().presents, 1);
    EXPECT_EQ(t.game->feedback_timer, timer - 1);  // updated once more
    EXPECT_EQ(t.game->state, State::feedback);          // the Esc behind the quit was dropped
    EXPECT_EQ(t.backend.shutdowns, 1);
    // One row only: the quit closed the session that Return had opened.
    EXPECT_EQ(t.statuses(), std::vector<std::string>{"stopped"});
}

// Only input and the feedback's timer change the screen, so only they keep frames coming
// on time; any other frame rests until input comes.
TEST(ChoiceEngineLoop, FramesRestUnlessInputCameOrTheFeedbackRuns) {
    TestGame t;
    // Nothing is queued and no feedback runs, so this frame must rest. Each frame is expected to
    // add either to rests or to ticks, not to both.
    t.game->run_frame();
    EXPECT_EQ(t.backend.rests, std::vector<int>{REST_LONGEST_MS});
    EXPECT_TRUE(t.backend.ticks.empty());

    t.backend.queue({Event::key_down(Key::Return)});
    t.game->run_frame();
    EXPECT_EQ(t.backend.ticks, std::vector<int>{FPS}) << "a frame that took input";
    ASSERT_EQ(t.game->state, State::playing);

    t.answer_by_keyboard(0);
    // The answer's own update has already taken one from the timer, so with a FEEDBACK_DURATION of
    // 72 this is 71.
    const int timer = t.game->feedback_timer;
    ASSERT_GT(timer, 1);
    // Emptied so that the counts below hold the feedback's frames alone, without the two frames
    // run before.
    t.backend.ticks.clear();
    t.backend.rests.clear();
    const int presents = t.backend.window().presents;
    while (t.game->feedback_timer > 0) t.game->run_frame();
    // Every frame of the feedback on time; the one that shows the next question rests.
    EXPECT_EQ(t.backend.ticks, std::vector<int>(static_cast<std::size_t>(timer - 1), FPS));
    // With the timer at 71, the loop runs 71 frames: 70 are paced by ticks, and the last, which
    // brings the timer to 0 and shows question 2, is the one that rests. All 71 are presented.
    EXPECT_EQ(t.backend.rests.size(), 1u);
    EXPECT_EQ(t.backend.window().presents, presents + timer);
    EXPECT_EQ(t.game->state, State::playing);
    EXPECT_EQ(t.game->level_manager->get_level_info().question, 2);
}

TEST(ChoiceEngineLoop, AnAttachedExtensionIsToldOfEveryUpdateAndDrawing) {
    // Overrides the two hooks the test counts. They are told of a frame but do not replace the
    // game's own work, which the timer check at the end proves.
    struct Counting : Extension {
        int updates = 0, draws = 0;
        void before_update(ChoiceGame&) override { ++updates; }
        void before_draw(ChoiceGame&) override { ++draws; }
    };
    TestGame t;
    // attach() takes over the unique_ptr and returns a reference to the object. Its address is
    // kept here to read the counters after the frames have run.
    Counting* counting = &t.game->attach(std::make_unique<Counting>());
    t.backend.queue({Event::key_down(Key::Return)});
    EXPECT_TRUE(t.game->run_frame());
    // The first Return started the game; this one chooses option 0, which holds the focus, and so
    // starts the feedback timer checked below.
    t.backend.queue({Event::key_down(Key::Return)});
    EXPECT_TRUE(t.game->run_frame());
    EXPECT_EQ(counting->updates, 2);
    EXPECT_EQ(counting->draws, 2);
    EXPECT_EQ(t.backend.window().presents, 2);
    EXPECT_EQ(t.game->feedback_timer, FEEDBACK_DURATION - 1);  // the game's own update ran too
}

// ---- The transition table ---------------------------------------------------------

enum class Situation {
    // The starting points of the transition table. A new one needs a case in name_of(), a way to
    // get there in reach() and, unless it is a feedback case, its text in case_after(), whose
    // default is "feedback".
    Menu,
    License,
    StudyScreens,
    StudyPhase,
    Answering,
    Feedback,
    FeedbackOnLastQuestion,
    FeedbackOnLastLevel,
    LevelComplete,
    GameComplete
};

// What a player can do in one go. HeldEnter is a key-down marked as a repeat, and TimerRunsOut is
// no event at all but the passing of enough frames; apply() turns each into calls on TestGame.
enum class Input { I, Esc, Left, Right, Up, Down, Space, Enter, HeldEnter, KeypadEnter, Press, Wheel, TimerRunsOut };

// The names go into SCOPED_TRACE, so that a failure inside a loop tells which row it came from.
const char* name_of(Situation s) {
    switch (s) {
        case Situation::Menu: return "menu";
        case Situation::License: return "license";
        case Situation::StudyScreens: return "study screens";
        case Situation::StudyPhase: return "study phase";
        case Situation::Answering: return "answering";
        case Situation::Feedback: return "feedback";
        case Situation::FeedbackOnLastQuestion: return "feedback on question 5";
        case Situation::FeedbackOnLastLevel: return "feedback on the last question of level 20";
        case Situation::LevelComplete: return "level_complete";
        case Situation::GameComplete: return "game_complete";
    }
    return "?";
}

const char* name_of(Input i) {
    switch (i) {
        case Input::I: return "I";
        case Input::Esc: return "Esc";
        case Input::Left: return "Left";
        case Input::Right: return "Right";
        case Input::Up: return "Up";
        case Input::Down: return "Down";
        case Input::Space: return "Space";
        case Input::Enter: return "Enter";
        case Input::HeldEnter: return "Enter repeated by holding";
        case Input::KeypadEnter: return "keypad Enter";
        case Input::Press: return "pointer press";
        case Input::Wheel: return "wheel";
        case Input::TimerRunsOut: return "feedback timer runs out";
    }
    return "?";
}

// Plays the answers of the current level correctly until only the last one is left, then gives it.
void answer_up_to_last_question(TestGame& t) {
    // Questions count from 1. With five to a level, four are answered and their feedback run out;
    // the fifth is answered after the loop and its feedback left on screen. The game must be
    // waiting for an answer when this is called.
    while (t.game->level_manager->get_level_info().question < TRIALS_PER_LEVEL) {
        t.answer_by_keyboard(t.trial().correct_index);
        t.finish_feedback();
    }
    t.answer_by_keyboard(t.trial().correct_index);
}

// Expects a fresh TestGame still on the menu. The two study situations also need StudyOptions with
// a study screen, and StudyPhase a study text, or the keys would lead somewhere else; the caller
// checks the arrival with play_case().
void reach(TestGame& t, Situation situation) {
    switch (situation) {
        case Situation::Menu: break;
        case Situation::License: t.key(Key::I); break;
        case Situation::StudyScreens:
        case Situation::StudyPhase:
            t.key(Key::Return);
            // One Space passes one study screen, so this reaches the study phase only when the
            // game was made with exactly one.
            if (situation == Situation::StudyPhase) t.key(Key::Space);
            break;
        case Situation::Answering: t.key(Key::Return); break;
        case Situation::Feedback:
            t.key(Key::Return);
            t.answer_by_keyboard(0);
            break;
        case Situation::FeedbackOnLastQuestion:
            t.key(Key::Return);
            answer_up_to_last_question(t);
            break;
        case Situation::FeedbackOnLastLevel:
            t.key(Key::Return);
            // get_current_level() counts from 0. With twenty levels the loop plays levels 0 to 18
            // to their end, each Space starting the next, and stops on 19, whose last answer is
            // then given without running out its feedback.
            while (t.game->level_manager->get_current_level() < TOTAL_LEVELS - 1) {
                t.play_to_level_complete();
                t.key(Key::Space);
            }
            answer_up_to_last_question(t);
            break;
        case Situation::LevelComplete: t.play_to_level_complete(); break;
        case Situation::GameComplete: t.play_to_game_complete(); break;
    }
}

// Each input costs one frame, except TimerRunsOut. That matters in the feedback situations, where
// every frame also takes one from the timer: a single key press there must leave the feedback
// running.
void apply(TestGame& t, Input input) {
    switch (input) {
        case Input::I: t.key(Key::I); break;
        case Input::Esc: t.key(Key::Escape); break;
        case Input::Left: t.key(Key::Left); break;
        case Input::Right: t.key(Key::Right); break;
        case Input::Up: t.key(Key::Up); break;
        case Input::Down: t.key(Key::Down); break;
        case Input::Space: t.key(Key::Space); break;
        case Input::Enter: t.key(Key::Return); break;
        case Input::HeldEnter: t.step({Event::key_down(Key::Return, true)}); break;
        case Input::KeypadEnter: t.key(Key::KeypadEnter); break;
        // On the second option where there is one, else mid-screen, where it lies once a level starts.
        case Input::Press:
            // The fallback point is the centre of option 1 at 1440 x 900: 732 + 548 / 2 = 1006 and
            // 436 + 126 / 2 = 499. A press that starts a level thus lands where a button is about
            // to be, and would show up as an answer if it counted twice.
            t.click(t.game->option_rects.size() > 1 ? centre_of(t.game->option_rects[1]) : Point{1006, 499});
            break;
        case Input::Wheel: t.step({Event::wheel(-2)}); break;
        // More than enough frames: reach() has already spent one on the answer, so the feedback
        // ends one step before the last. The spare step falls on the next state, where it must
        // change nothing.
        case Input::TimerRunsOut: t.steps(FEEDBACK_DURATION); break;
    }
}

// Gives the text play_case() must return once reach() is done. The three feedback situations share
// the default, since play_case() does not tell them apart.
std::string case_after(Situation situation) {
    switch (situation) {
        case Situation::Menu: return "menu";
        case Situation::License: return "license";
        case Situation::StudyScreens: return "playing/study screens";
        case Situation::StudyPhase: return "playing/study phase";
        case Situation::Answering: return "playing/answering";
        case Situation::LevelComplete: return "level_complete";
        case Situation::GameComplete: return "game_complete";
        default: return "feedback";
    }
}

// One row of the table. Because answers defaults to false, only the rows in which the input picks
// an option spell it out.
struct Transition {
    Situation situation;
    Input input;
    std::string expected_case;
    std::vector<std::string> new_rows;  // statuses of the session rows the input appends
    bool answers = false;               // whether the input chose an option
};

TEST(ChoiceEngineTransitions, EveryStateAndInput) {
    const std::vector<std::string> none;
    const std::vector<std::string> stopped{"stopped"};
    const std::vector<std::string> completed{"completed"};
    // These texts must match what TestGame::play_case() returns, letter for letter; short names
    // keep the table readable.
    const std::string menu = "menu", license = "license", screens = "playing/study screens",
                      phase = "playing/study phase", answering = "playing/answering", feedback = "feedback",
                      level_complete = "level_complete", game_complete = "game_complete";

    // Rows go by situation, in the order a game meets them. Held Enter and keypad Enter change
    // nothing wherever they are listed. Esc closes the session with a "stopped" row from the
    // playing and feedback cases, but does nothing on the two summary screens. The "completed" row
    // comes with the end of the last feedback, not with the key that leaves the summary
    // afterwards.
    const std::vector<Transition> table = {
        {Situation::Menu, Input::I, license, none},
        {Situation::Menu, Input::Esc, menu, none},
        {Situation::Menu, Input::Right, menu, none},
        {Situation::Menu, Input::Space, answering, none},
        {Situation::Menu, Input::Enter, answering, none},
        {Situation::Menu, Input::HeldEnter, menu, none},
        {Situation::Menu, Input::KeypadEnter, menu, none},
        {Situation::Menu, Input::Press, answering, none},  // starts a game; does not answer its first question
        {Situation::Menu, Input::Wheel, menu, none},
        {Situation::Menu, Input::TimerRunsOut, menu, none},

        {Situation::License, Input::I, license, none},
        {Situation::License, Input::Esc, menu, none},
        {Situation::License, Input::Down, license, none},
        {Situation::License, Input::Space, license, none},
        {Situation::License, Input::Enter, license, none},
        {Situation::License, Input::Press, menu, none},
        {Situation::License, Input::Wheel, license, none},
        {Situation::License, Input::TimerRunsOut, license, none},

        {Situation::StudyScreens, Input::I, screens, none},
        {Situation::StudyScreens, Input::Esc, menu, stopped},
        {Situation::StudyScreens, Input::Right, screens, none},
        {Situation::StudyScreens, Input::Space, phase, none},
        {Situation::StudyScreens, Input::Enter, phase, none},
        {Situation::StudyScreens, Input::KeypadEnter, screens, none},
        {Situation::StudyScreens, Input::Press, phase, none},
        {Situation::StudyScreens, Input::Wheel, screens, none},

        {Situation::StudyPhase, Input::I, phase, none},
        {Situation::StudyPhase, Input::Esc, menu, stopped},
        {Situation::StudyPhase, Input::Left, phase, none},
        {Situation::StudyPhase, Input::Space, answering, none},
        {Situation::StudyPhase, Input::Enter, answering, none},
        {Situation::StudyPhase, Input::HeldEnter, phase, none},
        {Situation::StudyPhase, Input::Press, answering, none},

        {Situation::Answering, Input::I, answering, none},
        {Situation::Answering, Input::Esc, menu, stopped},
        {Situation::Answering, Input::Right, answering, none},
        {Situation::Answering, Input::Space, feedback, none, true},
        {Situation::Answering, Input::Enter, feedback, none, true},
        {Situation::Answering, Input::HeldEnter, answering, none},
        {Situation::Answering, Input::KeypadEnter, answering, none},
        {Situation::Answering, Input::Press, feedback, none, true},
        {Situation::Answering, Input::Wheel, answering, none},
        {Situation::Answering, Input::TimerRunsOut, answering, none},

        {Situation::Feedback, Input::I, feedback, none},
        {Situation::Feedback, Input::Esc, menu, stopped},
        {Situation::Feedback, Input::Down, feedback, none},
        {Situation::Feedback, Input::Space, feedback, none},
        {Situation::Feedback, Input::Enter, feedback, none},
        {Situation::Feedback, Input::Press, feedback, none},
        {Situation::Feedback, Input::Wheel, feedback, none},
        {Situation::Feedback, Input::TimerRunsOut, answering, none},
        {Situation::FeedbackOnLastQuestion, Input::TimerRunsOut, level_complete, none},
        {Situation::FeedbackOnLastLevel, Input::TimerRunsOut, game_complete, completed},

        {Situation::LevelComplete, Input::I, level_complete, none},
        {Situation::LevelComplete, Input::Esc, level_complete, none},
        {Situation::LevelComplete, Input::Up, level_complete, none},
        {Situation::LevelComplete, Input::Space, answering, none},
        {Situation::LevelComplete, Input::Enter, answering, none},
        {Situation::LevelComplete, Input::KeypadEnter, level_complete, none},
        {Situation::LevelComplete, Input::Press, answering, none},
        {Situation::LevelComplete, Input::Wheel, level_complete, none},

        {Situation::GameComplete, Input::I, game_complete, none},
        {Situation::GameComplete, Input::Esc, game_complete, none},
        {Situation::GameComplete, Input::Left, game_complete, none},
        {Situation::GameComplete, Input::Space, menu, none},
        {Situation::GameComplete, Input::Enter, menu, none},
        {Situation::GameComplete, Input::HeldEnter, game_complete, none},
        {Situation::GameComplete, Input::Press, menu, none},
        {Situation::GameComplete, Input::Wheel, game_complete, none},
    };

    // Every row plays a game of its own, with its own folder, so no row can depend on what an
    // earlier one left behind.
    for (const Transition& row : table) {
        SCOPED_TRACE(std::string(name_of(row.situation)) + " + " + name_of(row.input));
        const bool study = row.situation == Situation::StudyScreens || row.situation == Situation::StudyPhase;
        // One screen and a text, so that the study rows pass through both cases. The other rows
        // have neither, which is why starting a level leads them straight to answering.
        TestGame t(study ? StudyOptions{1, "두부 2,000원"} : StudyOptions{});
        reach(t, row.situation);
        ASSERT_EQ(t.play_case(), case_after(row.situation));
        // Taken after reach(), because getting there may already have written rows and given
        // answers: a game at GameComplete has its "completed" row before the input comes.
        const std::vector<std::string> rows_before = t.statuses();
        const std::size_t answers_before = t.levels->answers.size();

        apply(t, row.input);

        EXPECT_EQ(t.play_case(), row.expected_case);
        const std::vector<std::string> rows_after = t.statuses();
        // Rows are only ever expected to be appended, so everything past the old count is the work
        // of this one input. The cast gives the iterator the signed offset it takes.
        const std::vector<std::string> appended(rows_after.begin() + static_cast<long>(rows_before.size()),
                                                rows_after.end());
        EXPECT_EQ(appended, row.new_rows);
        EXPECT_EQ(t.levels->answers.size() - answers_before, row.answers ? 1u : 0u);
    }
}

TEST(ChoiceEngineTransitions, StudyScreensAreShownInTurnAtEveryLevelStart) {
    // Two screens show that they come one at a time, and the empty text means that no study phase
    // follows them.
    TestGame t(StudyOptions{2, ""});
    t.key(Key::Return);
    EXPECT_EQ(t.game->study_index, 0);
    t.key(Key::Down);  // arrows do nothing on a study screen
    t.key(Key::Space);
    EXPECT_EQ(t.play_case(), "playing/study screens");
    EXPECT_EQ(t.game->study_index, 1);
    // A corner away from every button: on a study screen a press anywhere moves on.
    t.click({10, 10});
    EXPECT_EQ(t.play_case(), "playing/answering");  // no study text, so the options come at once
    EXPECT_EQ(t.game->keyboard_focus_index, 0);
    t.play_to_level_complete();
    t.key(Key::Space);
    EXPECT_EQ(t.play_case(), "playing/study screens");
    EXPECT_EQ(t.game->study_index, 0);
    // Exactly one answer for each question of the first level. None of the keys and presses that
    // turned the study screens was taken for an answer.
    EXPECT_EQ(t.levels->answers.size(), static_cast<std::size_t>(TRIALS_PER_LEVEL));
}

// ---- Answers, focus, wheel, touch ---------------------------------------------------

TEST(ChoiceEngineAnswers, RightAndWrongAnswersSetFeedbackTotalsAndSessionCounters) {
    TestGame t;
    t.key(Key::Return);
    EXPECT_TRUE(t.game->session_active);
    const int right = t.trial().correct_index;
    t.answer_by_keyboard(right);
    EXPECT_EQ(t.levels->answers, std::vector<int>{right});
    EXPECT_EQ(t.game->feedback_text, "맞았습니다.");
    EXPECT_EQ(t.game->feedback_color, COLORS::SUCCESS);
    EXPECT_EQ(t.game->feedback_timer, FEEDBACK_DURATION - 1);  // the answer's own frame was updated
    // The answer only marks the advance as due; the next question comes when the timer has run
    // out, which finish_feedback() waits for.
    EXPECT_TRUE(t.game->pending_advance);
    t.finish_feedback();

    // The next option round the circle, so it is in range and never the right one: with four
    // options, a correct index of 3 gives 0.
    const int wrong = (t.trial().correct_index + 1) % OPTION_COUNT;
    t.click(centre_of(t.game->option_rects[wrong]));
    EXPECT_EQ(t.game->feedback_text, "합계를 다시 더해 보세요.");
    EXPECT_EQ(t.game->feedback_color, COLORS::ERROR);
    // One right answer out of two given: the score counts right ones, the trials count all.
    EXPECT_EQ(t.game->total_score, 1);
    EXPECT_EQ(t.game->total_trials, 2);
    EXPECT_EQ(t.game->level_manager->get_level_info().score, 1);

    // Leaving ends the session, and only then is there a row to read.
    t.key(Key::Escape);
    const CsvRows rows = t.rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][0], Game::SESSION_NAME);
    EXPECT_EQ(rows[0][1], "stopped");
    EXPECT_EQ(rows[0][5], "ko");
    // levels_cleared, correct, wrong, hints, restarts, score
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 6, rows[0].end()),
              (std::vector<std::string>{"0", "1", "1", "0", "0", "1"}));
}

TEST(ChoiceEngineAnswers, FocusMovesOnlyWhileAnsweringAndRestartsOnEveryQuestion) {
    TestGame t;
    t.key(Key::Return);
    // Options 0 and 1 form the upper row, 2 and 3 the lower. The walk goes 0, 1, 3, tries Right at
    // the right edge and stays on 3, then goes 2, 0 and tries Up at the top: the focus stops at an
    // edge and does not wrap.
    const std::vector<std::pair<Key, int>> moves = {{Key::Right, 1}, {Key::Down, 3}, {Key::Right, 3},
                                                    {Key::Left, 2},  {Key::Up, 0},   {Key::Up, 0}};
    for (const auto& [key, focus] : moves) {
        t.key(key);
        EXPECT_EQ(t.game->keyboard_focus_index, focus);
    }
    // Puts the focus on 1, so that the press on option 2 shows that the two are kept apart.
    t.key(Key::Right);
    // A pointer choice does not take the focus along.
    t.click(centre_of(t.game->option_rects[2]));
    EXPECT_EQ(t.levels->answers, std::vector<int>{2});
    EXPECT_EQ(t.game->keyboard_focus_index, 1);
    // From option 1, Down would lead to 3 if the focus could move; during feedback it must stay.
    t.key(Key::Down);
    EXPECT_EQ(t.game->keyboard_focus_index, 1);
    t.finish_feedback();
    EXPECT_EQ(t.game->level_manager->get_level_info().question, 2);
    EXPECT_EQ(t.game->keyboard_focus_index, 0);
}

TEST(ChoiceEngineAnswers, WheelScrollsTheGuideOnlyAndStopsAtTheTop) {
    TestGame t;
    t.step({Event::wheel(-3)});
    EXPECT_EQ(t.game->license_scroll_offset, 0);  // ignored on the menu
    t.key(Key::I);
    // Each pair is a wheel turn and the offset after it. The turn is subtracted and the result
    // held at 0 or above: 3 less 1 is 2, 2 plus 4 is 6, then a turn of 10 would give -4 and stops
    // at 0. The pairs build on each other, so their order matters.
    const std::vector<std::pair<int, int>> turns = {{1, 0}, {-3, 3}, {1, 2}, {-4, 6}, {10, 0}, {-5, 5}};
    for (const auto& [amount, offset] : turns) {
        t.step({Event::wheel(amount)});
        EXPECT_EQ(t.game->license_scroll_offset, offset) << "after a turn of " << amount;
    }
    t.key(Key::Escape);
    t.key(Key::I);
    EXPECT_EQ(t.game->license_scroll_offset, 5);  // kept while away
}

TEST(ChoiceEngineAnswers, OneFingerDownIsOnePressAndOnlyTheLeftButtonCounts) {
    // Fingers report fractions of the window, so the size must be known: 434 / 1440 and 499 / 900
    // mean the pixel (434, 499), the centre of option 0 at this size.
    ScreenSize size(1440, 900);
    TestGame t;
    // On the menu, a finger on where option 0 will be only starts the game.
    t.step({Event::finger_down(434.0 / 1440, 499.0 / 900)});
    EXPECT_EQ(t.play_case(), "playing/answering");
    EXPECT_TRUE(t.levels->answers.empty());

    const Point second = centre_of(t.game->option_rects[1]);
    // The last argument is the mouse button. Both presses lie squarely on option 1, so only their
    // button can be why they are ignored.
    t.step({Event::mouse_down(second.x, second.y, 3), Event::mouse_down(second.x, second.y, 2)});
    EXPECT_EQ(t.play_case(), "playing/answering");

    t.step({Event::finger_down(second.x / 1440.0, second.y / 900.0)});
    // Exactly one entry: had the finger also counted as a mouse press, there would be a second
    // answer or a second trial.
    EXPECT_EQ(t.levels->answers, std::vector<int>{1});
    EXPECT_EQ(t.game->total_trials, 1);
    EXPECT_EQ(t.game->state, State::feedback);
}

// ---- Layout and hit testing ---------------------------------------------------------

TEST(ChoiceEngineLayout, WorkedExamplesAndTheButtonHeightLimits) {
    struct Case {
        int width, height, options;
        Rect board, prompt;
        std::vector<Rect> buttons;
    };
    // At 1440 wide the board is 1120 wide and centred, (1440 - 1120) / 2 = 160; at 1100 it keeps
    // 40 on each side, leaving 1020. The prompt lies 28 inside the board all round. Two columns
    // share the board's width with a gap of 24: (1120 - 24) / 2 = 548, so the second starts at 160
    // + 548 + 24 = 732. Rows are 24 apart too: 436 + 121 + 24 = 581.
    const std::vector<Case> cases = {
        {1440, 900, 4, {160, 130, 1120, 280}, {188, 158, 1064, 224},
         {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}, {732, 586, 548, 126}}},
        {1100, 740, 4, {40, 130, 1020, 280}, {68, 158, 964, 224},
         {{40, 436, 498, 121}, {562, 436, 498, 121}, {40, 581, 498, 121}, {562, 581, 498, 121}}},
        // Three rows would be 72 high here; the least is 88.
        {1100, 740, 6, {40, 130, 1020, 280}, {68, 158, 964, 224},
         {{40, 436, 498, 88}, {562, 436, 498, 88}, {40, 548, 498, 88}, {562, 548, 498, 88}, {40, 660, 498, 88},
          {562, 660, 498, 88}}},
        // One row could be 362 high; the most is 126. An odd count leaves the last row half full.
        {1440, 900, 1, {160, 130, 1120, 280}, {188, 158, 1064, 224}, {{160, 436, 548, 126}}},
        {1440, 900, 3, {160, 130, 1120, 280}, {188, 158, 1064, 224},
         {{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.options));
        // Made before the game in every round, since the layout follows the size in force when it
        // is worked out.
        ScreenSize size(c.width, c.height);
        TestGame t;
        if (c.options == OPTION_COUNT) {
            t.key(Key::Return);  // the game's own questions lay out four options
        } else {
            // A direct call, because playing never brings up any other number of options.
            t.game->_layout(c.options);
        }
        EXPECT_EQ(t.game->board_rect, c.board);
        EXPECT_EQ(t.game->prompt_rect, c.prompt);
        EXPECT_EQ(t.game->option_rects, c.buttons);
    }
}

TEST(ChoiceEngineLayout, PressesChooseOnlyInsideAButton) {
    ScreenSize size(1440, 900);
    struct Case {
        Point at;
        int chosen;  // -1: nothing
        const char* where;
    };
    // A button owns its left and top edge but not its right and bottom one. Option 0 starts at x =
    // 160 and is 548 wide, so 707 is its last column and 708 is already outside; from y = 436 and
    // a height of 126 the last line is 561 and 562 misses. The points sit on both sides of each
    // such border.
    const std::vector<Case> cases = {
        {{160, 436}, 0, "top-left corner of option 0"},
        {{707, 561}, 0, "last pixel of option 0"},
        {{708, 500}, -1, "right edge of option 0"},
        {{720, 500}, -1, "gap between the columns"},
        {{731, 500}, -1, "last pixel of the gap"},
        {{732, 436}, 1, "left edge of option 1"},
        {{300, 562}, -1, "bottom edge of option 0"},
        {{300, 585}, -1, "gap between the rows"},
        {{300, 586}, 2, "top edge of option 2"},
        {{1279, 711}, 3, "last pixel of option 3"},
        {{1280, 650}, -1, "right of option 3"},
        {{159, 650}, -1, "left of option 2"},
        {{720, 270}, -1, "on the board"},
        {{720, 409}, -1, "bottom line of the board"},
        {{720, 50}, -1, "on the header bar"},
        {{720, 800}, -1, "below the buttons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A new game for each point, because a press that hits leaves the game in feedback, where
        // the next press would be ignored.
        TestGame t;
        t.key(Key::Return);
        t.click(c.at);
        // A miss must leave no trace: nothing passed on to the levels, no trial counted, and the
        // question still open.
        if (c.chosen < 0) {
            EXPECT_TRUE(t.levels->answers.empty());
            EXPECT_EQ(t.game->state, State::playing);
            EXPECT_EQ(t.game->total_trials, 0);
        } else {
            EXPECT_EQ(t.levels->answers, std::vector<int>{c.chosen});
            EXPECT_EQ(t.game->state, State::feedback);
        }
    }
}

TEST(ChoiceEngineLayout, ChoicesOutsideTheAnsweringCaseOrTheOptionsAreIgnored) {
    TestGame t;
    // Called directly to get past the event handling, which would not produce such indexes. The
    // guard has to be in _handle_choice itself.
    t.game->_handle_choice(0);  // on the menu
    t.key(Key::Return);
    t.game->_handle_choice(-1);
    // The first index past the end; with -1 just before, both borders of the valid range are
    // tried.
    t.game->_handle_choice(OPTION_COUNT);
    EXPECT_TRUE(t.levels->answers.empty());
    EXPECT_EQ(t.game->state, State::playing);
    t.game->_handle_choice(OPTION_COUNT - 1);
    // No frame has passed since the choice before, so the feedback is certainly still on. A second
    // answer here would count the same question twice.
    t.game->_handle_choice(0);  // during feedback
    EXPECT_EQ(t.levels->answers, std::vector<int>{OPTION_COUNT - 1});
    EXPECT_EQ(t.game->total_trials, 1);
}

// ---- Timing -------------------------------------------------------------------------

TEST(ChoiceEngineTiming, FeedbackShowsInFrames1To71AndTheNextQuestionInFrame72) {
    TestGame t;
    // This frame only starts the game and is not part of the count: frame 1 is the one that gives
    // the answer.
    t.backend.queue({Event::key_down(Key::Return)});
    ASSERT_TRUE(t.game->run_frame());
    ASSERT_EQ(t.game->state, State::playing);

    // Read only now, because the buttons are laid out when the level starts; on the menu there are
    // none.
    const Point option3 = centre_of(t.game->option_rects[3]);
    // Frame 1 answers; frames 2 to 4 try Space, Enter and a press, which must do nothing.
    const std::vector<std::vector<Event>> inputs = {{Event::key_down(Key::Return)},
                                                    {Event::key_down(Key::Space)},
                                                    {Event::key_down(Key::Return)},
                                                    {Event::mouse_down(option3.x, option3.y)},
                                                    {Event::finger_down(option3.x / double(SCREEN_WIDTH),
                                                                        option3.y / double(SCREEN_HEIGHT))}};
    // An answer's own frame already counts, so frame f leaves FEEDBACK_DURATION - f: with 72,
    // frame 1 leaves 71 and frame 71 leaves 1. The question number must hold still all the while.
    for (int frame = 1; frame <= FEEDBACK_DURATION - 1; ++frame) {
        // inputs[0] is the answer of frame 1; once the list is used up, the frames run without
        // input.
        if (frame <= static_cast<int>(inputs.size())) t.backend.queue(inputs[frame - 1]);
        ASSERT_TRUE(t.game->run_frame());
        ASSERT_EQ(t.game->state, State::feedback) << "frame " << frame;
        ASSERT_EQ(t.game->feedback_timer, FEEDBACK_DURATION - frame) << "frame " << frame;
        ASSERT_EQ(t.game->level_manager->get_level_info().question, 1) << "frame " << frame;
    }
    ASSERT_TRUE(t.game->run_frame());  // frame 72
    EXPECT_EQ(t.game->state, State::playing);
    EXPECT_EQ(t.game->feedback_timer, 0);
    EXPECT_EQ(t.game->level_manager->get_level_info().question, 2);
    // Only the answer from frame 1, despite the tries made in the frames after it.
    EXPECT_EQ(t.levels->answers, std::vector<int>{0});
    EXPECT_EQ(t.game->total_trials, 1);
    // One presented frame for starting the game, and one for each of the feedback's frames.
    EXPECT_EQ(t.backend.window().presents, FEEDBACK_DURATION + 1);
}

TEST(ChoiceEngineTiming, EscDuringFeedbackThenANewGameStartsCleanInANewSession) {
    TestGame t;
    t.key(Key::Return);
    t.answer_by_keyboard(t.trial().correct_index);
    t.key(Key::Escape);
    EXPECT_EQ(t.game->state, State::menu);
    EXPECT_EQ(t.statuses(), std::vector<std::string>{"stopped"});
    // Two frames have passed since the answer: its own and the one that took the Esc.
    EXPECT_EQ(t.game->feedback_timer, FEEDBACK_DURATION - 2);  // still running down on the menu
    // The old timer goes on counting here, with an advance still due from the abandoned game;
    // neither may pull the game off the menu.
    t.steps(5);
    EXPECT_EQ(t.game->state, State::menu);

    t.backend.queue({Event::key_down(Key::Return)});
    ASSERT_TRUE(t.game->run_frame());
    EXPECT_EQ(t.play_case(), "playing/answering");
    EXPECT_EQ(t.game->feedback_timer, 0);
    EXPECT_EQ(t.game->feedback_text, "");
    EXPECT_EQ(t.game->total_score, 0);
    EXPECT_EQ(t.game->total_trials, 0);
    // Level 1, question 1, no points: the new game starts from the beginning, not from the
    // question that was left.
    EXPECT_EQ(t.game->level_manager->get_level_info(), (LevelInfo{1, 1, TRIALS_PER_LEVEL, 0}));
    EXPECT_TRUE(t.game->session_active);
    // As many frames as a whole feedback lasts, so whatever was left of the old timer would have
    // run out by now.
    t.steps(FEEDBACK_DURATION);
    EXPECT_EQ(t.game->level_manager->get_level_info().question, 1);  // the old timer brought no advance

    t.key(Key::Escape);
    const CsvRows rows = t.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "stopped");
    // The counters of the second session start from zero; the right answer given before belongs to
    // the first row alone.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 6, rows[1].end()),
              (std::vector<std::string>{"0", "0", "0", "0", "0", "0"}));
}

// ---- Quitting -----------------------------------------------------------------------

TEST(ChoiceEngineQuit, QuitInEachStateAppendsOnlyTheOpenSessionAndTheSecondCloseNothing) {
    // Each situation with all the rows its file should hold in the end. Menu and license have no
    // open session, so nothing is written, and a file that is missing reads as no rows.
    const std::vector<std::pair<Situation, std::vector<std::string>>> cases = {
        {Situation::Menu, {}},
        {Situation::License, {}},
        {Situation::StudyScreens, {"stopped"}},
        {Situation::Answering, {"stopped"}},
        {Situation::Feedback, {"stopped"}},
        {Situation::LevelComplete, {"stopped"}},
        {Situation::GameComplete, {"completed"}},  // closed when the summary came; the quit adds nothing
    };
    for (const auto& [situation, expected] : cases) {
        SCOPED_TRACE(name_of(situation));
        TestGame t(situation == Situation::StudyScreens ? StudyOptions{1, ""} : StudyOptions{});
        reach(t, situation);
        const std::string before = t.play_case();
        // Only handle_events() runs, without an update, so that no timer can move the state and
        // play_case() can be compared directly. False is the sign to stop the loop.
        EXPECT_FALSE(t.game->handle_events({Event::quit(), Event::key_down(Key::Return)}));
        EXPECT_EQ(t.play_case(), before);  // the Enter behind the quit was dropped
        EXPECT_FALSE(t.game->session_active);
        // Closing again by hand must do nothing, as the session is already closed. Otherwise a
        // second row would follow in the file.
        t.game->_finish_session("stopped");
        EXPECT_EQ(t.statuses(), expected);
    }
}

// ---- A whole game -------------------------------------------------------------------

TEST(ChoiceEngineWholeGame, TwentyLevelsPlayedThroughEventsEndInOneCompletedRow) {
    ScreenSize size(1440, 900);
    // A fixed seed, so that every run plays the same questions.
    TestGame t({}, 2024);
    t.backend.queue({Event::key_down(Key::Space)});
    ASSERT_TRUE(t.game->run_frame());

    // The test keeps its own tally beside the game's. Everything the game reports is held against
    // these two and level_right, not against another value of the game.
    int answers = 0, right = 0;
    for (int level = 1; level <= TOTAL_LEVELS; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        int level_right = 0;
        for (int question = 1; question <= TRIALS_PER_LEVEL; ++question) {
            ASSERT_EQ(t.play_case(), "playing/answering");
            // Level, question, questions to a level and points in this level. Checked before each
            // answer, so a skipped question or points carried over from the level before fail
            // right where they happen.
            ASSERT_EQ(t.game->level_manager->get_level_info(), (LevelInfo{level, question, TRIALS_PER_LEVEL, level_right}));
            ASSERT_EQ(t.game->keyboard_focus_index, 0);
            // Every seventh answer is wrong; answers alternate between keyboard, mouse and finger.
            const int correct = t.trial().correct_index;
            // Answers are counted from 0, so numbers 6, 13, 20 and so on are wrong. Over 20 levels
            // of 5 that makes 14 wrong and 86 right.
            const bool give_right = answers % 7 != 6;
            // Two further on, round the four options, is the button in the same column but the
            // other row: a correct 3 gives 1. It is never the right one.
            const int chosen = give_right ? correct : (correct + 2) % OPTION_COUNT;
            const Point at = centre_of(t.game->option_rects[chosen]);
            switch (answers % 3) {
                case 0:
                    // The focus starts on option 0, so Right reaches the second column and Down
                    // the second row. All the keys are queued first and the one run_frame() below
                    // must take them together.
                    if (chosen % 2 == 1) t.backend.queue({Event::key_down(Key::Right)});
                    if (chosen / 2 == 1) t.backend.queue({Event::key_down(Key::Down)});
                    // Odd options are confirmed with Space and even ones with Return, so both keys
                    // are used.
                    t.backend.queue({Event::key_down(chosen % 2 ? Key::Space : Key::Return)});
                    break;
                case 1: t.backend.queue({Event::mouse_down(at.x, at.y)}); break;
                default: t.backend.queue({Event::finger_down(at.x / 1440.0, at.y / 900.0)}); break;
            }
            ++answers;
            if (give_right) {
                ++right;
                ++level_right;
            }
            // Frame 1 of the feedback, drawn and paced like a real one; the loop below supplies
            // the others.
            ASSERT_TRUE(t.game->run_frame());
            ASSERT_EQ(t.game->state, State::feedback);
            ASSERT_EQ(t.game->total_trials, answers);
            ASSERT_EQ(t.game->total_score, right);
            // The feedback frames are polled and updated but not drawn, which would only slow the test.
            for (int frame = 2; frame <= FEEDBACK_DURATION; ++frame) {
                // Called without events it polls the backend, as a real frame does. Together with
                // the frame above this makes FEEDBACK_DURATION updates, after which the next
                // question or the summary is up.
                ASSERT_TRUE(t.game->handle_events());
                t.game->update();
            }
        }
        const std::vector<std::string> summary{"이번 단계 점수 " + std::to_string(level_right) + " / 5"};
        EXPECT_EQ(t.game->summary_lines, summary);
        if (level < TOTAL_LEVELS) {
            ASSERT_EQ(t.game->state, State::level_complete);
            EXPECT_TRUE(t.statuses().empty());  // the session stays open between levels
            const Point anywhere{20, 880};
            // Odd levels go on by Return, even ones by a press. The point lies in the lower left
            // corner, away from all buttons, since a press anywhere is enough here.
            t.backend.queue({level % 2 ? Event::key_down(Key::Return) : Event::mouse_down(anywhere.x, anywhere.y)});
            ASSERT_TRUE(t.game->run_frame());
        }
    }
    EXPECT_EQ(t.game->state, State::game_complete);
    EXPECT_EQ(t.game->total_trials, TOTAL_LEVELS * TRIALS_PER_LEVEL);
    // The wrapper saw each answer exactly once, so no keyboard, mouse or finger input was doubled
    // or lost on the way.
    EXPECT_EQ(t.levels->answers.size(), static_cast<std::size_t>(answers));

    const CsvRows rows = t.rows();
    ASSERT_EQ(rows.size(), 1u);
    // Worked out from the test's own tally, to be compared with the wrong_actions column.
    const std::string wrong = std::to_string(answers - right);
    EXPECT_EQ(rows[0][0], Game::SESSION_NAME);
    EXPECT_EQ(rows[0][1], "completed");
    EXPECT_EQ(rows[0][5], "ko");
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 6, rows[0].end()),
              (std::vector<std::string>{"0", std::to_string(right), wrong, "0", "0", std::to_string(right)}));

    // The session was closed when the last summary came, so neither the quit nor the call after it
    // may add a "stopped" row.
    t.backend.queue({Event::quit()});
    EXPECT_FALSE(t.game->run_frame());
    t.game->_finish_session("stopped");
    EXPECT_EQ(t.rows().size(), 1u);
}

}  // namespace
}  // namespace kelmiro
