// The browser overlay on a real game, run natively with a scripted host page: the state
// handed to the page in every screen (read back with Python's json module), the page's
// actions, the dedupe of setState, a page that fails or comes late, and the pure parts
// (dialogs, header formatters, the state built from plain records).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "text/json_text.hpp"
#include "language.hpp"
#include "python_json.hpp"
#include "game_driver.hpp"
#include "web_dom_overlay.hpp"

namespace kelmiro {
namespace {

using media::Event;
using media::Key;
using Strings = std::vector<std::string>;

// The page's object as a script: what it answers and what it was asked.
class ScriptedHost : public OverlayHost {
public:
    bool page = true;  // window.__tamberGameUi exists
    // Each flag makes its call throw after the call has been counted or recorded, so a test can
    // tell a call that failed from one that was never made.
    bool lookup_fails = false, focus_fails = false, consume_fails = false, set_state_fails = false;
    // An empty entry stands for a page with no action waiting, as does an empty queue. An empty
    // string is a separate case, which the bridge must also take as no action.
    std::deque<std::optional<std::string>> pending;  // consumeAction() results, oldest first

    int lookups = 0, focus_calls = 0, consume_calls = 0;
    Strings states;  // every text given to setState

    bool present() override {
        ++lookups;
        if (lookup_fails) throw std::runtime_error("reading window.__tamberGameUi failed");
        return page;
    }
    void focus() override {
        ++focus_calls;
        if (focus_fails) throw std::runtime_error("focusCanvas failed");
    }
    std::optional<std::string> consume() override {
        ++consume_calls;
        // Throws before the queue is touched, so the waiting action is still there once the
        // failure is switched off.
        if (consume_fails) throw std::runtime_error("consumeAction failed");
        if (pending.empty()) return std::nullopt;
        auto action = pending.front();
        pending.pop_front();
        return action;
    }
    void set_state(const std::string& text) override {
        // Recorded before the throw, so states also lists texts the page failed to take.
        states.push_back(text);
        if (set_state_fails) throw std::runtime_error("setState failed");
    }
};

// The browser's screen size, fixed before the game exists.
struct BrowserScreen {
    BrowserScreen() { load_settings(std::nullopt); }
};

// A real game with the overlay attached to a scripted page.
class Overlay : public ::testing::Test {
protected:
    Overlay() {
        auto scripted = std::make_unique<ScriptedHost>();
        // The pointer has to be taken before the move, which leaves the unique_ptr null. The host
        // object itself stays where it is, so the pointer remains good while its new owner keeps
        // it.
        host = scripted.get();
        overlay = &attach_web_dom_overlay(*t.game, "norvik_39", std::move(scripted));
    }

    ChoiceGame& game() { return *t.game; }
    // One whole frame as the browser loop runs it.
    void frame(const std::vector<Event>& events = {}) {
        // Taking an action belongs to step(): the test of dropped actions calls step() without
        // draw() and still finds the queue empty. The draw that follows therefore already shows
        // the result of the action.
        t.step(events);
        t.game->draw();
    }
    void action(const std::string& name) {
        // The name goes behind those already waiting, and one is taken per frame, so it acts in
        // this frame only if the queue was empty.
        host->pending.push_back(name);
        frame();
    }
    // Moves the focus onto the option and presses Enter, drawing the frame.
    void answer(int option_index) {
        t.answer_by_keyboard(option_index);
        t.game->draw();
    }
    // Needs at least one text handed over before, because back() on an empty vector is undefined.
    const std::string& sent() const { return host->states.back(); }

    // Members are constructed in the order they are declared, so this must stay above the game,
    // which would otherwise be built before the browser's settings are loaded.
    BrowserScreen browser_screen;
    TestGame t;
    // Borrowed pointers, filled in by the constructor; the fixture owns neither object through
    // them.
    ScriptedHost* host = nullptr;
    WebDomOverlay* overlay = nullptr;
};

// The state of an empty page in key order; a test names only what differs from it.
constexpr const char* EMPTY_STATE =
    "{'menuVisible': False, 'hudVisible': False, 'modalVisible': False, 'blockPointer': False, "
    "'leftLines': [], 'rightLines': [], 'centerLine': '', 'contentBlocks': [], 'toastText': '', "
    "'modalKicker': '', 'modalTitle': '', 'modalBody': '', 'modalLines': [], 'primaryAction': '', "
    "'primaryLabel': '', 'secondaryAction': '', 'secondaryLabel': ''}";

// Python reads the text as exactly the empty state's keys, in order and of the same
// JSON types, with the given changes (Python keyword arguments).
::testing::AssertionResult reads_as(const std::string& text, const std::string& changes) {
    // Builds for example "dict({...}, menuVisible=True)". A keyword argument that names an
    // existing key replaces its value and keeps its place, so the order can still be compared. A
    // misspelled key would be added at the end and make the comparison fail.
    const std::string expected = "dict(" + std::string(EMPTY_STATE) + (changes.empty() ? "" : ", " + changes) + ")";
    // Comparing lists of items checks the order of the keys, which comparing two dicts would not.
    // The types are compared separately because Python holds True equal to 1 and 1 equal to 1.0.
    const std::string verdict = python_json(
        text, "(lambda e: list(v.items()) == list(e.items()) and all(type(v[k]) is type(e[k]) for k in e))(" +
                  expected + ")");
    if (verdict == "true") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Python reads " << python_json(text);
}

// These dialog texts are keyword arguments for reads_as. A key left out is expected to be empty,
// so a dialog without a second button simply does not name the secondary keys.
constexpr const char* LEVEL_MODAL =
    "modalVisible=True, blockPointer=True, modalKicker='ROUND CLEAR', modalTitle='단계를 마쳤습니다', "
    "modalBody='다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.', primaryAction='next', "
    "primaryLabel='다음 단계', secondaryAction='menu', secondaryLabel='메인으로'";
constexpr const char* GAME_MODAL =
    "modalVisible=True, blockPointer=True, modalKicker='COMPLETE', modalTitle='모든 단계를 마쳤습니다', "
    "modalBody='메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.', primaryAction='menu', primaryLabel='메인으로'";
constexpr const char* GUIDE_MODAL =
    "modalVisible=True, blockPointer=True, modalKicker='GUIDE', modalTitle='게임 안내', "
    "modalBody='메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.', primaryAction='menu', primaryLabel='메인으로'";

// The added text must not name a key the dialog already sets, because Python rejects a repeated
// keyword argument.
std::string with(const char* modal, const std::string& more) { return std::string(modal) + ", " + more; }

// Stops at the first pixel that is not exactly the background colour, so even a faint or
// translucent layer counts as drawing.
bool all_background(const media::PixelScreen& screen) {
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (!(screen.color_at(x, y) == COLORS::BACKGROUND)) return false;
        }
    }
    return true;
}

// ---- The state of each screen ------------------------------------------------------

TEST_F(Overlay, MenuFrameShowsOnlyThePagesMenu) {
    frame();
    ASSERT_EQ(host->states.size(), 1u);
    // The exact text also fixes the spacing after commas and colons, which is lost once Python has
    // parsed it.
    EXPECT_EQ(sent(),
              R"({"menuVisible": true, "hudVisible": false, "modalVisible": false, "blockPointer": true, )"
              R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
              R"("modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], "primaryAction": "", )"
              R"("primaryLabel": "", "secondaryAction": "", "secondaryLabel": ""})");
    EXPECT_TRUE(reads_as(sent(), "menuVisible=True, blockPointer=True"));
}

TEST_F(Overlay, PlayingAndFeedbackFramesCarryTheHeaderBarAndTheToast) {
    action("start");
    // Native builds make no content blocks; their path is covered with records below.
    const std::string playing_changes =
        "hudVisible=True, leftLines=['단계 1', '문항 1 / 5'], centerLine='거스름돈을 골라 주세요.', ";
    EXPECT_TRUE(reads_as(sent(), playing_changes + "rightLines=['점수 0']"));

    answer(t.trial().correct_index);
    ASSERT_EQ(game().state, State::feedback);
    EXPECT_TRUE(reads_as(sent(), playing_changes + "rightLines=['점수 1'], toastText='맞았습니다.'"));

    // The toast belongs to the feedback, so the second answer waits until the next question is on
    // show.
    t.finish_feedback();
    frame();
    ASSERT_EQ(game().state, State::playing);
    // A wrong option in any case: one past the correct one, with index 3 wrapping round to 0. The
    // question number moves on while the score stays at 1.
    answer((t.trial().correct_index + 1) % 4);
    EXPECT_TRUE(reads_as(sent(),
                         "hudVisible=True, leftLines=['단계 1', '문항 2 / 5'], centerLine='거스름돈을 골라 주세요.', "
                         "rightLines=['점수 1'], toastText='합계를 다시 더해 보세요.'"));
}

TEST_F(Overlay, SummariesAndGuideAreDialogsOnABareCanvas) {
    t.play_to_level_complete();
    frame();
    EXPECT_TRUE(reads_as(sent(), with(LEVEL_MODAL, "modalLines=['이번 단계 점수 5 / 5']")));
    // The page shows the dialog, so the canvas under it must hold nothing but background.
    EXPECT_TRUE(all_background(t.backend.window())) << "the summary's white layer or text reached the canvas";

    // Jumps to the last level without resetting the run. The total therefore covers two levels of
    // five questions, 5 + 5, which gives 10 / 10 in the dialog.
    t.game->start_level(19);
    t.play_to_level_complete();
    ASSERT_EQ(game().state, State::game_complete);
    frame();
    EXPECT_TRUE(reads_as(sent(), with(GAME_MODAL, "modalLines=['전체 점수 10 / 10']")));
    EXPECT_TRUE(all_background(t.backend.window()));

    action("menu");
    EXPECT_TRUE(all_background(t.backend.window())) << "the menu was drawn on the canvas";
    frame({Event::key_down(Key::I)});
    EXPECT_TRUE(reads_as(sent(), GUIDE_MODAL));
    EXPECT_TRUE(all_background(t.backend.window()));
    // Neither the guide text nor its scroll position reach the page.
    const std::size_t before = host->states.size();
    // A wheel step of -3 moves the guide's offset to +3. The page's state has no field for it, so
    // the encoded text stays the same and nothing is sent.
    frame({Event::wheel(-3)});
    EXPECT_EQ(game().license_scroll_offset, 3);
    EXPECT_EQ(host->states.size(), before);
}

TEST_F(Overlay, WithoutTheOverlayTheSameScreensAreDrawnOnTheCanvas) {
    // Guards the bare-canvas checks above: the desktop renderer does draw here.
    TestGame desktop;
    // A second game with no overlay attached; the fixture's own game takes no part here.
    desktop.game->draw();
    EXPECT_FALSE(all_background(desktop.backend.window()));
}

// The five blocks of a question as the play screen makes them in the browser build,
// through the same record builder, on the real layout of a 1440 x 900 screen.
TEST_F(Overlay, ContentBlocksReachThePageWithTheirStyleKeysInOrder) {
    action("start");
    const Trial& trial = t.trial();
    // The whole numbers are passed as long long and the line height as a double, so that Python
    // later reads them as int and float.
    std::vector<ContentBlock> blocks{make_content_block(*game().prompt_rect, trial.prompt,
                                                        {{"fontSize", static_cast<long long>(FONT_SIZE_MEDIUM)},
                                                         {"fontWeight", 800LL},
                                                         {"color", COLORS::BLACK},
                                                         {"paddingX", 16LL},
                                                         {"paddingY", 10LL},
                                                         {"lineHeight", 1.25}})};
    // Rectangles and option texts are paired by index, so both lists must be in the same order.
    for (std::size_t i = 0; i < game().option_rects.size(); ++i) {
        blocks.push_back(make_content_block(game().option_rects[i], trial.options[i],
                                            {{"fontSize", static_cast<long long>(FONT_SIZE_MEDIUM)},
                                             {"fontWeight", 800LL},
                                             {"color", COLORS::BLACK},
                                             {"paddingX", 14LL},
                                             {"paddingY", 8LL},
                                             {"lineHeight", 1.15}}));
    }
    const std::string text = to_json_text(to_json_value(
        build_overlay_state(game().state, overlay->_tamber_overlay_capture, [&] { return blocks; })));

    // The four options form two columns and two rows with gaps of 24: 160 + 548 + 24 = 732 across
    // and 436 + 126 + 24 = 586 down. The right column ends at 732 + 548 = 1280, which leaves the
    // same 160 margin as on the left of the 1440 wide screen.
    EXPECT_EQ(python_json(text, "[[b[k] for k in ('x', 'y', 'w', 'h')] for b in v['contentBlocks']]"),
              "[[188, 158, 1064, 224], [160, 436, 548, 126], [732, 436, 548, 126], [160, 586, 548, 126], "
              "[732, 586, 548, 126]]");
    // list(b) gives a block's keys in the order they were written, so this checks that the style
    // keys follow the rectangle and the text in the order they were given. The colour travels as a
    // "#rrggbb" text.
    EXPECT_EQ(python_json(text, "[(list(b), b['fontSize'], b['fontWeight'], b['color'], b['paddingX'], "
                                "b['paddingY'], b['lineHeight']) for b in v['contentBlocks'][:2]]"),
              R"([[["x", "y", "w", "h", "text", "fontSize", "fontWeight", "color", "paddingX", "paddingY", )"
              R"("lineHeight"], 49, 800, "#343430", 16, 10, 1.25], [["x", "y", "w", "h", "text", "fontSize", )"
              R"("fontWeight", "color", "paddingX", "paddingY", "lineHeight"], 49, 800, "#343430", 14, 8, 1.15]])");
    // Joins the two type names of a block, so "floatint" means a float line height and an int font
    // size.
    EXPECT_EQ(python_json(text, "[type(b['lineHeight']).__name__ + type(b['fontSize']).__name__ "
                                "for b in v['contentBlocks']]"),
              R"(["floatint", "floatint", "floatint", "floatint", "floatint"])");
    // The expected array is put together with the game's own JSON string writer, so the line break
    // in the prompt is escaped there too.
    std::string texts = "[" + std::string(json_string_text(trial.prompt));
    for (const std::string& option : trial.options) texts += ", " + json_string_text(option);
    EXPECT_EQ(python_json(text, "[b['text'] for b in v['contentBlocks']]", true), texts + "]");
    EXPECT_NE(trial.prompt.find('\n'), std::string::npos) << "the prompt's line break travels as \\n";
}

// ---- Only changes are handed over ------------------------------------------------

TEST_F(Overlay, FramesThatDifferOnlyOnTheCanvasSendNothing) {
    action("start");
    const std::size_t after_start = host->states.size();
    // Right and then Down lead to index 3, the last option of the two by two grid. The focus is
    // drawn on the canvas alone and has no field in the state, so the text does not change.
    frame({Event::key_down(Key::Right)});
    frame({Event::key_down(Key::Down)});
    EXPECT_EQ(game().keyboard_focus_index, 3);
    EXPECT_EQ(host->states.size(), after_start);
}

TEST_F(Overlay, AStretchOfFeedbackCostsOneCallWhenItComesAndOneWhenItGoes) {
    action("start");
    const std::size_t before = host->states.size();
    // Return answers with whichever option has the focus. Right or wrong makes no difference here,
    // since both bring up a toast.
    frame({Event::key_down(Key::Return)});  // the frame of the answer counts as the first
    EXPECT_EQ(host->states.size(), before + 1);
    // Starts at 2 because the answering frame was the first. With a duration of 4 it would run
    // frames 2 and 3, still in feedback, and the single frame after the loop would be the fourth,
    // which shows the next question.
    for (int i = 2; i < FEEDBACK_DURATION; ++i) frame();
    EXPECT_EQ(game().state, State::feedback);
    EXPECT_EQ(host->states.size(), before + 1);
    frame();
    EXPECT_EQ(game().state, State::playing);
    EXPECT_EQ(host->states.size(), before + 2);
}

// The frame of the summary captures a dialog. If that capture survived into the next frame, the
// modal keys would still be filled, and reads_as expects them empty.
TEST_F(Overlay, ACaptureLastsOneFrame) {
    t.play_to_level_complete();
    frame();
    action("next");
    EXPECT_TRUE(reads_as(sent(), "hudVisible=True, leftLines=['단계 2', '문항 1 / 5'], "
                                 "centerLine='거스름돈을 골라 주세요.', rightLines=['점수 0']"));
}

// ---- When the browser loop may sleep ---------------------------------------------

// The pixels of the frame on the canvas, to compare one frame with a later one.
std::vector<std::uint32_t> canvas_pixels(const media::PixelScreen& screen) {
    // Row by row from the top left, so two frames of the same screen match only if all pixels
    // agree in place.
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(screen.width()) * screen.height());
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) pixels.push_back(screen.pixel(x, y));
    return pixels;
}

TEST_F(Overlay, AFrameThatCannotDifferIsRepeatedByEveryFrameWithoutInput) {
    // Each screen as the player reaches it; where the overlay says nothing can change,
    // two seconds of frames without input hand the page nothing and keep every pixel.
    const auto holds = [&](const std::string& where) {
        // Screens that may still change return here without any check. That is why the menu and
        // the first question assert next_frame_can_differ themselves before calling this.
        if (overlay->next_frame_can_differ(game().play())) return;
        const State state = game().state;
        const std::size_t sent_before = host->states.size();
        // A copy taken before the idle frames, because the window goes on being drawn over.
        const auto pixels = canvas_pixels(t.backend.window());
        for (int i = 0; i < 2 * FPS; ++i) frame();
        EXPECT_EQ(game().state, state) << where;
        EXPECT_EQ(host->states.size(), sent_before) << where;
        EXPECT_TRUE(canvas_pixels(t.backend.window()) == pixels) << where << ": the canvas changed";
    };
    frame();
    EXPECT_FALSE(overlay->next_frame_can_differ(game().play())) << "the menu, once offered, is still";
    holds("menu");
    action("start");
    EXPECT_FALSE(overlay->next_frame_can_differ(game().play()));
    holds("question");
    frame({Event::key_down(Key::Right)});
    holds("question with the focus moved");

    // The feedback runs by itself until the next question is on show, and not a frame longer.
    answer(t.trial().correct_index);
    int running = 0;
    // Counts the frames the overlay asks for. The bound of ten seconds turns a feedback that never
    // ends into a failure instead of a hang.
    while (overlay->next_frame_can_differ(game().play())) {
        ASSERT_LT(++running, 10 * FPS) << "the feedback never ended";
        frame();
    }
    // One less than the duration, because answer() has already drawn the first frame of the
    // feedback.
    EXPECT_EQ(running, FEEDBACK_DURATION - 1);
    EXPECT_EQ(game().state, State::playing);
    EXPECT_TRUE(reads_as(sent(), "hudVisible=True, leftLines=['단계 1', '문항 2 / 5'], "
                                 "centerLine='거스름돈을 골라 주세요.', rightLines=['점수 1']"));
    holds("second question");

    // Esc during the feedback leaves its timer running on the menu: awake until it is out.
    answer(t.trial().correct_index);
    frame({Event::key_down(Key::Escape)});
    EXPECT_EQ(game().state, State::menu);
    EXPECT_TRUE(overlay->next_frame_can_differ(game().play()));
    // Lets the rest of the timer run out. Only then can the menu be checked as a still screen.
    t.finish_feedback();
    frame();
    holds("menu after Esc");

    t.play_to_level_complete();
    frame();
    holds("level summary");
    frame({Event::key_down(Key::Escape)});
    action("menu");
    frame({Event::key_down(Key::I)});
    EXPECT_EQ(game().state, State::license);
    holds("guide");
}

TEST_F(Overlay, AStateThePageHasNotBeenOfferedKeepsTheLoopAwake) {
    // Without a page the menu text was never offered, so the loop must go on even though the game
    // itself stands still. One frame with the page present delivers it and lets the loop rest.
    host->page = false;
    frame();
    EXPECT_TRUE(overlay->next_frame_can_differ(game().play())) << "a page that comes late would never get the menu";
    host->page = true;
    frame();
    EXPECT_EQ(host->states.size(), 1u);
    EXPECT_FALSE(overlay->next_frame_can_differ(game().play()));
}

// ---- The page's actions ----------------------------------------------------------

TEST_F(Overlay, StartFromTheMenuBeginsARunAndFocusesTheCanvas) {
    // Leftovers from an earlier screen, planted so that the checks at the end show the start
    // action clearing them.
    game().license_scroll_offset = 4;
    game().summary_lines = {"old"};
    action("start");
    EXPECT_EQ(t.play_case(), "playing/answering");
    // Level 1, question 1 of 5, score 0, the same values the header shows on the first question.
    EXPECT_EQ(game().level_manager->get_level_info(), (LevelInfo{1, 1, 5, 0}));
    EXPECT_TRUE(game().session_active);
    EXPECT_EQ(host->focus_calls, 1);
    EXPECT_EQ(game().license_scroll_offset, 0);
    EXPECT_TRUE(game().summary_lines.empty());
}

TEST_F(Overlay, StartAfterAFinishedGameCountsOnlyTheNewRun) {
    t.play_to_game_complete();
    action("menu");
    action("start");
    EXPECT_EQ(game().total_score, 0);
    EXPECT_EQ(game().total_trials, 0);
    // A single mistake makes the new run end at 99 of 100. Had the first run's totals been kept,
    // the dialog would read 199 / 200.
    t.answer_by_keyboard((t.trial().correct_index + 1) % 4);  // one wrong answer
    t.finish_feedback();
    t.play_to_game_complete();
    frame();
    EXPECT_TRUE(reads_as(sent(), with(GAME_MODAL, "modalLines=['전체 점수 99 / 100']")));
    // Each finished run writes its own row.
    EXPECT_EQ(t.statuses(), (Strings{"completed", "completed"}));
}

TEST_F(Overlay, NextAfterLevelThreeStartsLevelFourInTheSameSession) {
    for (int level = 0; level < 3; ++level) {
        t.play_to_level_complete();
        // Skips the action after the third level, so the loop ends on that level's summary and the
        // action under test is sent separately.
        if (level < 2) action("next");
    }
    ASSERT_EQ(game().level_manager->get_level_info().level, 3);
    action("next");
    EXPECT_EQ(game().state, State::playing);
    EXPECT_EQ(game().level_manager->get_level_info(), (LevelInfo{4, 1, 5, 0}));
    EXPECT_TRUE(game().session_active);
    // Rows are written when a session ends, and this one is still running after three levels.
    EXPECT_TRUE(t.rows().empty());
    // Two next actions in the loop and one after it. The run itself was begun by
    // play_to_level_complete and not by the page, so it adds no focus call.
    EXPECT_EQ(host->focus_calls, 3);
}

TEST_F(Overlay, NextOnTheLastLevelCompletesTheGame) {
    // The engine itself never leaves the last level this way; the action still knows it.
    action("start");
    game().start_level(19);
    // Set by hand, because finishing the last level normally leads straight to the game summary.
    game().state = State::level_complete;
    action("next");
    EXPECT_EQ(game().state, State::game_complete);
    EXPECT_FALSE(game().session_active);
    EXPECT_EQ(t.statuses(), (Strings{"completed"}));
}

TEST_F(Overlay, MenuFromALevelSummaryStopsTheSession) {
    t.play_to_level_complete();
    action("menu");
    EXPECT_EQ(game().state, State::menu);
    // Leaving between levels ends an unfinished session, which is recorded as stopped.
    EXPECT_EQ(t.statuses(), (Strings{"stopped"}));
    EXPECT_TRUE(game().summary_lines.empty());
    EXPECT_EQ(game().total_trials, 5) << "the run totals stay until the next start";
    action("start");
    EXPECT_TRUE(game().session_active);
    frame({Event::key_down(Key::Escape)});
    // The second row comes from leaving the new session with Esc, which shows that the start after
    // the menu had opened a session of its own.
    EXPECT_EQ(t.statuses(), (Strings{"stopped", "stopped"}));
}

TEST_F(Overlay, MenuFromTheGameSummaryOrTheGuideWritesNoRow) {
    t.play_to_game_complete();
    action("menu");
    EXPECT_EQ(game().state, State::menu);
    // Finishing the game has already closed the session and written its row, so the menu action
    // finds nothing left to stop.
    EXPECT_EQ(t.statuses(), (Strings{"completed"}));

    frame({Event::key_down(Key::I)});
    // Scrolls the guide first, so that the offset of 0 checked below shows a reset and not a value
    // that never moved.
    frame({Event::wheel(-2)});
    action("menu");
    EXPECT_EQ(game().state, State::menu);
    EXPECT_EQ(game().license_scroll_offset, 0);
    EXPECT_EQ(t.statuses(), (Strings{"completed"}));
    // The two menu actions. Opening the guide with a key does not go through the page and does not
    // move the focus.
    EXPECT_EQ(host->focus_calls, 2);
}

TEST_F(Overlay, RestartActsOnlyInTheStateThisGameNeverEnters) {
    t.play_to_level_complete();
    action("next");
    // Forced, since play never leads here. Going on to level 2 first shows that restart repeats
    // the current level from its first question and does not return to level 1.
    game().state = State::game_over;
    action("restart");
    EXPECT_EQ(game().state, State::playing);
    EXPECT_EQ(game().level_manager->get_level_info(), (LevelInfo{2, 1, 5, 0}));
    EXPECT_EQ(host->focus_calls, 2);
}

TEST(OverlayActions, ActionsOutsideTheirStatesAreDroppedForGood) {
    BrowserScreen browser_screen;
    // The names cover known actions sent in the wrong state, an unknown one, and known ones in the
    // wrong case: "Start" and "MENU" must not match.
    const struct {
        Scene scene;
        Strings dropped;
    } cases[] = {
        {Scene::Menu, {"next", "menu", "restart", "jump", "Start"}},
        {Scene::Playing, {"start", "next", "menu", "restart"}},
        {Scene::Feedback, {"start", "next", "menu", "restart"}},
        {Scene::LevelComplete, {"start", "restart", "MENU"}},
        {Scene::GameComplete, {"start", "next", "restart"}},
        {Scene::License, {"start", "next", "restart"}},
    };
    for (const auto& c : cases) {
        const std::string state = scene_name(c.scene);
        for (const std::string& name : c.dropped) {
            SCOPED_TRACE(state + " / " + name);
            // A new game for each name, so an action that wrongly took effect cannot disturb the
            // next check.
            TestGame g;
            auto scripted = std::make_unique<ScriptedHost>();
            ScriptedHost& page = *scripted;
            attach_web_dom_overlay(*g.game, "norvik_39", std::move(scripted));
            g.enter(c.scene);
            ASSERT_EQ(state_name(g.game->state), state);
            // Taken after the scene is reached, since getting there may already have counted
            // answers or ended the session.
            const int trials = g.game->total_trials;
            const bool session = g.game->session_active;
            page.pending.push_back(name);
            g.step();
            // The second step gives a dropped action a chance to come back; if it had been kept
            // for later, it could act here.
            g.step();
            EXPECT_EQ(state_name(g.game->state), state);
            EXPECT_EQ(g.game->total_trials, trials);
            EXPECT_EQ(g.game->session_active, session);
            // The canvas is focused for an accepted action only, so a dropped one must not pull
            // the focus.
            EXPECT_EQ(page.focus_calls, 0);
            EXPECT_TRUE(page.pending.empty());
        }
    }
}

TEST_F(Overlay, OneActionIsTakenPerFrame) {
    // An unknown name between two valid ones: it uses up a frame of its own and does not let the
    // last start move forward.
    host->pending = {std::string("start"), std::string("jump"), std::string("start")};
    frame();
    EXPECT_EQ(host->consume_calls, 1);
    EXPECT_EQ(game().state, State::playing);
    EXPECT_EQ(host->pending.size(), 2u);
    frame();
    EXPECT_EQ(host->pending.size(), 1u);
    // The action is read after the frame's events: Esc has already left the game.
    frame({Event::key_down(Key::Escape)});
    EXPECT_EQ(host->consume_calls, 3);
    EXPECT_EQ(game().state, State::playing);
    // In that frame Esc ended the first session and wrote this row. The waiting start then found
    // the menu and opened a new session, so the game is playing again.
    EXPECT_EQ(t.statuses(), (Strings{"stopped"}));
    EXPECT_TRUE(game().session_active);
    EXPECT_EQ(host->focus_calls, 2);
}

// ---- A page that is missing, late or failing --------------------------------------

TEST_F(Overlay, APageThatComesLateIsServedFromTheNextFrame) {
    host->page = false;
    // Waits in the page's queue. With no page present the overlay must not ask for it, so it is
    // still there when the page arrives.
    host->pending = {std::string("start")};
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(host->states.empty());
    EXPECT_EQ(host->consume_calls, 0);
    EXPECT_EQ(game().state, State::menu);
    EXPECT_FALSE(overlay->bridge.last_text().has_value()) << "nothing is encoded without a page";

    host->page = true;
    frame();
    EXPECT_EQ(game().state, State::playing);
    // The start was taken before the drawing, so the first text the page ever gets is the question
    // and not the menu.
    ASSERT_EQ(host->states.size(), 1u);
    EXPECT_TRUE(reads_as(sent(), "hudVisible=True, leftLines=['단계 1', '문항 1 / 5'], "
                                 "centerLine='거스름돈을 골라 주세요.', rightLines=['점수 0']"));
    frame({Event::key_down(Key::Return)});
    EXPECT_EQ(host->states.size(), 2u);
}

TEST_F(Overlay, APageThatGoesAwayKeepsTheLastTextRemembered) {
    frame();
    // A copy of the remembered text, to compare with after the page has gone.
    const std::optional<std::string> menu = overlay->bridge.last_text();
    host->page = false;
    // Return on the menu begins a game, and Esc below goes back to it, so the page returns to the
    // same screen it left.
    frame({Event::key_down(Key::Return)});
    EXPECT_EQ(overlay->bridge.last_text(), menu) << "the playing frame was never encoded";
    frame({Event::key_down(Key::Escape)});
    host->page = true;
    frame();
    EXPECT_EQ(host->states.size(), 1u) << "the menu text was the last one handed over";
    frame({Event::key_down(Key::Return)});
    EXPECT_EQ(host->states.size(), 2u);
}

TEST_F(Overlay, APageBackAfterFramesItMissedGetsTheStateOfNow) {
    frame();
    host->page = false;
    // The game moves on while the page is away; the frames after the change repeat it.
    frame({Event::key_down(Key::Return)});
    frame();
    frame();
    host->page = true;
    // Nothing has changed since the frame before, yet the text must be sent. It is compared with
    // the last one handed over, here the menu, and not with that of the previous frame.
    frame();
    ASSERT_EQ(host->states.size(), 2u);
    EXPECT_TRUE(reads_as(sent(), "hudVisible=True, leftLines=['단계 1', '문항 1 / 5'], "
                                 "centerLine='거스름돈을 골라 주세요.', rightLines=['점수 0']"));
}

TEST_F(Overlay, FailingCallsIntoThePageAreIgnored) {
    host->focus_fails = true;
    action("start");
    EXPECT_EQ(game().state, State::playing) << "a failing focusCanvas undoes nothing";
    EXPECT_EQ(host->focus_calls, 1);

    host->consume_fails = true;
    host->pending = {std::string("menu")};
    // The failed consume leaves the queued menu action unread, so it is the Esc key that leads
    // back to the menu. The frame's events work whatever the page does.
    frame({Event::key_down(Key::Escape)});
    EXPECT_EQ(game().state, State::menu);

    host->lookup_fails = true;
    const int consumed = host->consume_calls;
    const std::size_t sent_count = host->states.size();
    frame({Event::key_down(Key::I)});
    EXPECT_EQ(game().state, State::license);
    // When even looking up the page fails, it counts as absent: no action is asked for and no
    // state is sent, while the game still opens the guide.
    EXPECT_EQ(host->consume_calls, consumed);
    EXPECT_EQ(host->states.size(), sent_count);
}

// ---- The bridge on its own ---------------------------------------------------------

TEST(OverlayBridge, SyncHandsOverEachDistinctTextOnce) {
    ScriptedHost host;
    // The bridge works on this host, so the host is declared first and outlives it.
    BrowserOverlayBridge bridge(host);
    OverlayState menu;
    menu.menuVisible = menu.blockPointer = true;
    // With an empty capture the guide state falls back on its default dialog, which makes its text
    // different from the menu's.
    OverlayState guide = build_overlay_state(State::license, {}, [] { return std::vector<ContentBlock>{}; });

    bridge.sync(menu);
    bridge.sync(menu);
    bridge.sync(guide);
    // Sent again, because the bridge remembers only the last text. The four calls give menu,
    // guide, menu, with the immediate repeat left out.
    bridge.sync(menu);
    ASSERT_EQ(host.states.size(), 3u);
    EXPECT_EQ(host.states[0], host.states[2]);
    EXPECT_EQ(bridge.last_text(), host.states[2]);
}

TEST(OverlayBridge, AFailedSetStateIsNotOfferedAgain) {
    ScriptedHost host;
    host.set_state_fails = true;
    BrowserOverlayBridge bridge(host);
    OverlayState menu;
    menu.menuVisible = true;
    bridge.sync(menu);
    bridge.sync(menu);
    EXPECT_EQ(host.states.size(), 1u);
    // The text is remembered although the call threw. Without that, a page that keeps failing
    // would be called again on each frame. A different text is still tried, as the second call
    // shows.
    EXPECT_EQ(bridge.last_text(), host.states[0]);
    menu.menuVisible = false;
    bridge.sync(menu);
    EXPECT_EQ(host.states.size(), 2u);
}

TEST(OverlayBridge, ConsumeActionYieldsTextOrNothing) {
    ScriptedHost host;
    BrowserOverlayBridge bridge(host);
    // A missing value and an empty text both mean no action. Other texts pass through unchanged,
    // since whether a name is known is decided by the overlay and not here.
    host.pending = {std::nullopt, std::string(), std::string("menu"), std::string("anything else")};
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    EXPECT_EQ(bridge.consume_action(), "menu");
    EXPECT_EQ(bridge.consume_action(), "anything else");

    host.pending = {std::string("menu")};
    host.consume_fails = true;
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    // Switched off again, so that the missing page alone must account for the empty result.
    host.consume_fails = false;
    host.page = false;
    EXPECT_EQ(bridge.consume_action(), std::nullopt);
    bridge.focus();
    // Four calls for the first queue and one that threw. The request without a page never reached
    // the host.
    EXPECT_EQ(host.consume_calls, 5);
    EXPECT_EQ(host.focus_calls, 0) << "without a page nothing is called";
}

TEST(OverlayApply, OutsideTheBrowserBuildTheGameIsUntouched) {
    BrowserScreen browser_screen;
    TestGame t;
    // Remembered to show that the renderer is not replaced, which is what would send the drawing
    // to the page.
    const UIRenderer* renderer = t.game->ui_renderer.get();
    ChoiceGame& returned = apply_web_dom_overlay(*t.game, "norvik_39");
    EXPECT_EQ(&returned, t.game.get());
    EXPECT_EQ(t.game->find_extension<WebDomOverlay>(), nullptr);
    EXPECT_EQ(t.game->ui_renderer.get(), renderer);
}

// ---- The state from plain records --------------------------------------------------

TEST(OverlayStateRecords, EachStateTakesWhatItShows) {
    OverlayCapture capture;
    // Header and toast are filled in for all the states below, so a state that leaves one out does
    // so by its own rule and not for lack of a record.
    capture.hud = HudRecord{{"왼쪽"}, "가운데", {"오른쪽"}};
    capture.toast = "토스트";
    const ContentBlock block = make_content_block({1, 2, 3, 4}, "글", {{"fontSize", 10LL}});
    const struct {
        State state;
        bool active, menu;
        const char* kicker;  // of the default dialog; "" for none
    } cases[] = {
        {State::menu, false, true, ""},
        {State::playing, true, false, ""},
        {State::feedback, true, false, ""},
        {State::level_complete, false, false, "ROUND CLEAR"},
        {State::game_complete, false, false, "COMPLETE"},
        {State::license, false, false, "GUIDE"},
        {State::game_over, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(state_name(c.state));
        // Counts how often the blocks are asked for. Outside a question the supplier must not be
        // called at all, which the size of the result alone would not show.
        int collected = 0;
        const OverlayState s = build_overlay_state(c.state, capture, [&] {
            ++collected;
            return std::vector<ContentBlock>{block};
        });
        const bool modal = *c.kicker != '\0';
        EXPECT_EQ(s.menuVisible, c.menu);
        EXPECT_EQ(s.hudVisible, c.active);
        EXPECT_EQ(s.modalVisible, modal);
        // The page takes the pointer where it shows buttons of its own, on the menu or in a
        // dialog. During play the clicks must reach the canvas.
        EXPECT_EQ(s.blockPointer, c.menu || modal);
        EXPECT_EQ(s.leftLines, Strings{"왼쪽"}) << "the header bar is taken in every state";
        EXPECT_EQ(s.centerLine, "가운데");
        EXPECT_EQ(s.contentBlocks.size(), c.active ? 1u : 0u);
        EXPECT_EQ(collected, c.active ? 1 : 0);
        EXPECT_EQ(s.toastText, c.active ? "토스트" : "");
        EXPECT_EQ(s.modalKicker, c.kicker);
        EXPECT_TRUE(s.modalLines.empty());
    }
}

TEST(OverlayStateRecords, ACapturedDialogWinsAndFailingBlocksGiveNone) {
    OverlayCapture capture;
    // A dialog captured while the state is already playing. It is shown and blocks the pointer,
    // and the header stays visible as the state demands.
    capture.modal = _capture_level_complete({Strings{"이번 단계 점수 3 / 5"}, false});
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit as a supplier of blocks.
    const OverlayState s = build_overlay_state(State::playing, capture, []() -> std::vector<ContentBlock> {
        throw std::runtime_error("blocks unavailable");
    });
    EXPECT_TRUE(s.modalVisible && s.blockPointer && s.hudVisible);
    EXPECT_EQ(s.modalLines, Strings{"이번 단계 점수 3 / 5"});
    EXPECT_TRUE(s.contentBlocks.empty());
    EXPECT_TRUE(s.leftLines.empty() && s.centerLine.empty() && s.rightLines.empty());
    EXPECT_TRUE(reads_as(to_json_text(to_json_value(s)),
                         with(LEVEL_MODAL, "hudVisible=True, modalLines=['이번 단계 점수 3 / 5']")));
}

// ---- Dialogs -------------------------------------------------------------------------

TEST(OverlayModals, TheThreeDialogs) {
    EXPECT_EQ(_capture_level_complete(),
              (ModalRecord{"ROUND CLEAR", "단계를 마쳤습니다", "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
                           {}, "next", "다음 단계", "menu", "메인으로"}));
    // The flag for the last level changes the title, the body and the first button's label. The
    // actions stay the same, so next also leads to the final screen.
    EXPECT_EQ(_capture_level_complete({Strings{"a"}, true}),
              (ModalRecord{"ROUND CLEAR", "마지막 단계를 마쳤습니다", "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.",
                           {"a"}, "next", "마무리 보기", "menu", "메인으로"}));
    // The two empty texts at the end are the second button, which this dialog does not have.
    EXPECT_EQ(_capture_game_complete({Strings{"전체 점수 83 / 100"}}),
              (ModalRecord{"COMPLETE", "모든 단계를 마쳤습니다", "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
                           {"전체 점수 83 / 100"}, "menu", "메인으로", "", ""}));
    EXPECT_EQ(_capture_license(),
              (ModalRecord{"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", {}, "menu",
                           "메인으로", "", ""}));
}

TEST(OverlayModals, LevelCompleteArgumentForms) {
    const OverlayArg none;
    // A default-constructed argument stands for an absent value.
    const struct {
        const char* form;
        std::vector<OverlayArg> args;
        bool last;
        Strings lines;
    } cases[] = {
        {"no arguments", {}, false, {}},
        {"list", {Strings{"a", "b"}}, false, {"a", "b"}},
        {"list, true", {Strings{"a"}, true}, true, {"a"}},
        {"list, false", {Strings{"a"}, false}, false, {"a"}},
        {"list, 1 is not the boolean true", {Strings{"a"}, 1LL}, false, {"a"}},
        {"empty list, true", {Strings{}, true}, true, {}},
        {"true", {true}, true, {}},
        {"true and one more", {true, 3LL}, true, {}},
        {"false, score, total", {false, 3LL, 5LL}, false, {"3 / 5"}},
        {"true, text, absent", {true, std::string("점수"), none, 9LL}, true, {"점수 / "}},
        {"a text", {std::string("이번 단계 점수 4 / 5")}, false, {"이번 단계 점수 4 / 5"}},
        {"mixed", {7LL, std::string("x"), none, false, Strings{"p", "q"}}, false, {"7", "x", "", "false", "p, q"}},
        {"absent first", {none, true}, false, {"", "true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const ModalRecord modal = _capture_level_complete(c.args);
        EXPECT_EQ(modal.modalTitle, c.last ? "마지막 단계를 마쳤습니다" : "단계를 마쳤습니다");
        EXPECT_EQ(modal.primaryLabel, c.last ? "마무리 보기" : "다음 단계");
        EXPECT_EQ(modal.modalLines, c.lines);
    }
    // Unlike the level dialog, this one does not turn a plain text into a line; the earlier test
    // passes it a list.
    EXPECT_TRUE(_capture_game_complete({std::string("전체 점수 1 / 1")}).modalLines.empty());
    EXPECT_TRUE(_capture_game_complete().modalLines.empty());
}

// ---- Header formatters -----------------------------------------------------------

TEST(OverlayGameInfo, FormattersUseTheGamesTextsOrTheirFallbacks) {
    const LanguageManager korean;
    // Refers to the language manager above, which must outlive the lookup, and returns a copy of
    // the text.
    const TextLookup game_texts = [&korean](std::string_view key) { return std::string(korean.get_text(key)); };
    // A lookup that throws must lead to the same built-in texts as having no lookup at all.
    const TextLookup failing = [](std::string_view) -> std::string { throw std::runtime_error("no texts"); };
    const LevelInfoMap full{{"level", 3LL},          {"pairs_found", 2LL}, {"total_pairs", 8LL},
                            {"moves", 11LL},         {"hints", 1LL},       {"question", 4LL},
                            {"total_questions", 5LL}, {"score", 30LL},     {"found", 6LL},
                            {"total", 9LL},          {"stars_collected", 2LL}, {"total_stars", 3LL}};
    // Missing counts read as 0 and a missing level as an empty text, which gives "단계 " and "짝 0 /
    // 0". The level may also be a text. With the game's own lookup, a key it does not know comes
    // back as the key itself, hence "pairs_found 0 / 0". The further argument picks the centre
    // line: true selects the memorising hint for norvik_7, and for norvik_8 a text is looked up as
    // a key.
    const struct {
        const char* bundle;
        LevelInfoMap info;
        OverlayArg further;
        TextLookup text;
        HudRecord hud;
    } cases[] = {
        {"norvik_7", full, {}, {}, {{"단계 3", "짝 2 / 8"}, "같은 그림을 찾으세요", {"시도 11", "힌트 1"}}},
        {"norvik_7", full, true, failing, {{"단계 3", "짝 2 / 8"}, "카드를 먼저 기억하세요", {"시도 11", "힌트 1"}}},
        {"norvik_7", {}, false, {}, {{"단계 ", "짝 0 / 0"}, "같은 그림을 찾으세요", {"시도 0", "힌트 0"}}},
        {"norvik_7", {{"level", std::string("보너스")}}, {}, game_texts,
         {{"단계 보너스", "pairs_found 0 / 0"}, "controls_hint", {"moves 0", "hint 0"}}},
        {"norvik_8", full, std::string("mode_key"), {}, {{"단계 3", "문제 4 / 5"}, "같은 모양을 찾아 주세요", {"점수 30"}}},
        {"norvik_8", full, std::string("pick_answer"), game_texts,
         {{"단계 3", "문항 4 / 5"}, "거스름돈을 골라 주세요.", {"점수 30"}}},
        {"norvik_9", full, {}, {}, {{"단계 3", "찾음 6 / 9"}, "목표 도형을 찾아 눌러 주세요", {"힌트 1"}}},
        {"norvik_10", full, {}, {}, {{"단계 3", "별 2 / 3"}, "길을 따라 목표까지 이동하세요", {"R 키로 다시 시작"}}},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row, so a formatter that wrote nothing would fail the check
        // below.
        SCOPED_TRACE(c.bundle);
        OverlayCapture capture;
        _capture_game_info(capture, c.bundle, c.info, c.further, c.text);
        ASSERT_TRUE(capture.hud.has_value());
        EXPECT_EQ(*capture.hud, c.hud);
    }
}

TEST(OverlayGameInfo, NoRowOrNoArgumentsLeaveTheCaptureAsItWas) {
    const HudRecord earlier{{"단계 1"}, "가운데", {}};
    OverlayCapture capture;
    capture.hud = earlier;
    // This bundle has no formatter in the table. The call must leave the earlier header alone and
    // not clear it, as must a call without level information.
    _capture_game_info(capture, "norvik_39", LevelInfoMap{{"level", 2LL}}, {}, {});
    EXPECT_EQ(capture.hud, earlier);
    _capture_game_info(capture, "norvik_7", std::nullopt, {}, {});
    EXPECT_EQ(capture.hud, earlier);
    EXPECT_FALSE(GAME_INFO_CAPTURES.contains("norvik_39"));
    EXPECT_EQ(GAME_INFO_CAPTURES.size(), 4u);
}

}  // namespace
}  // namespace kelmiro
