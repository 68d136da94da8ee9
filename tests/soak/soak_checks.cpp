/*
 * Compares a game's fields with each other and with its logger, and later the written session
 * table with the sessions seen closing; mismatches come back as sentences. GameWatch runs
 * check_game at each observation and turns the moment session_active falls into an ExpectedRow,
 * and check_session_rows holds that list against the rows in order. A closed session's totals are
 * those of the observation before, so observe() has to follow each event and update. When the loop
 * ends after_quit() comes next, and after_clean_up() last.
 */
#include "soak_checks.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "constants.hpp"
#include "files.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro::soak {

namespace {

using session_rows::COLUMNS;
using session_rows::Kind;

// The counters that the engine moves; every other counter of the table stays at 0.
constexpr std::string_view CORRECT = "correct_actions", WRONG = "wrong_actions", SCORE = "score";
// Looked up by name at compile time, so a reordered column table needs no change here.
constexpr std::size_t STATUS_COLUMN = session_rows::column_index("status"),
                      LANGUAGE_COLUMN = session_rows::column_index("language"),
                      CORRECT_COLUMN = session_rows::column_index(CORRECT),
                      WRONG_COLUMN = session_rows::column_index(WRONG),
                      SCORE_COLUMN = session_rows::column_index(SCORE);
// The status and language indexes are held below the table's width, so reading them stays in range
// once a row has passed the width check.
static_assert(session_rows::counter_index(CORRECT) < session_rows::COUNTERS.size() &&
                  session_rows::counter_index(WRONG) < session_rows::COUNTERS.size() &&
                  session_rows::counter_index(SCORE) < session_rows::COUNTERS.size() &&
                  STATUS_COLUMN < COLUMNS.size() && LANGUAGE_COLUMN < COLUMNS.size(),
              "the columns that the checks read are in the table");

bool is_untouched(std::string_view counter) { return counter != CORRECT && counter != WRONG && counter != SCORE; }

bool is_run_state(State state) {
    return state == State::playing || state == State::feedback || state == State::level_complete;
}

// A missing counter gives -1. The expected counts are zero or more, so an absent key fails the
// comparison instead of passing for 0.
long long counter(const SessionLogger& logger, std::string_view key) {
    const auto found = logger.metrics.find(std::string(key));
    return found == logger.metrics.end() ? -1 : found->second;
}

// Digits only, no sign, no spaces: how the file writes every counter.
bool parse_count(const std::string& text, long long& value) {
    // Twelve digits at most keep std::stoll from throwing on overflow, as 999999999999 fits a long
    // long. The lambda takes unsigned char because std::isdigit is undefined for negative values.
    // On failure the caller's value stays as it was.
    if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        }))
        return false;
    value = std::stoll(text);
    return true;
}

// YYYY-MM-DDTHH:MM:SS
bool is_local_time(const std::string& text) {
    if (text.size() != 19) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The '9' stands for any digit; the other characters must match exactly. This checks the
        // shape of the text and not the calendar, so an hour of 99 passes.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '9';
        if (expected == '9' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : text[i] != expected) return false;
    }
    return true;
}

}  // namespace

// Collects each broken rule instead of stopping at the first, so one call can return several
// sentences. The game must have a logger, and in a run state a level manager too, as both are
// dereferenced unchecked.
std::vector<std::string> check_game(const ChoiceGame& game, Loop loop) {
    std::vector<std::string> failures;
    auto fail = [&failures](std::string text) { failures.push_back(std::move(text)); };
    const State state = game.state;

    // The overlay's game_over is no state of this game.
    const std::array<State, 6> states = {State::menu,           State::playing,       State::feedback,
                                         State::level_complete, State::game_complete, State::license};
    if (std::find(states.begin(), states.end(), state) == states.end())
        fail("unknown state '" + std::string(state_name(state)) + "'");

    const int options = static_cast<int>(game.option_rects.size());
    // Without options the focus must rest at 0; with four options it may be 0 to 3.
    if (options == 0 ? game.keyboard_focus_index != 0
                     : game.keyboard_focus_index < 0 || game.keyboard_focus_index >= options)
        fail("focus index " + std::to_string(game.keyboard_focus_index) + " with " + std::to_string(options) +
             " options");
    if ((state == State::playing || state == State::feedback) && options != OPTION_COUNT)
        fail("a question with " + std::to_string(options) + " option rectangles");

    if (game.feedback_timer < 0 || game.feedback_timer > FEEDBACK_DURATION)
        fail("feedback timer " + std::to_string(game.feedback_timer));
    // Feedback lasts while the timer runs, so a timer at 0 in this state means the game missed its
    // step onward.
    if (state == State::feedback && (!game.pending_advance || game.feedback_timer <= 0))
        fail("feedback without an answer pending (timer " + std::to_string(game.feedback_timer) + ")");

    const SessionLogger& logger = *game.session_logger;
    if (game.session_active != logger.active) fail("the game and its logger disagree on an open session");
    // While the loop runs, a session is open exactly in playing, feedback and level_complete.
    // After a quit it must be closed even if the state still says playing.
    if (loop == Loop::Ended ? game.session_active : game.session_active != is_run_state(state))
        fail(std::string("a session is ") + (game.session_active ? "open" : "closed") + " in state " + std::string(state_name(state)));

    if (game.total_score < 0 || game.total_score > game.total_trials ||
        game.total_trials > TOTAL_LEVELS * TRIALS_PER_LEVEL)
        fail("run totals " + std::to_string(game.total_score) + " / " + std::to_string(game.total_trials));

    if (logger.active) {
        const long long correct = counter(logger, CORRECT), wrong = counter(logger, WRONG),
                        score = counter(logger, SCORE);
        // With run totals of 7 right in 10 trials, the logger must hold 7 correct, 3 wrong and a
        // score of 7.
        if (correct != game.total_score || wrong != game.total_trials - game.total_score || score != game.total_score)
            fail("session counters " + std::to_string(correct) + " right, " + std::to_string(wrong) + " wrong, score " +
                 std::to_string(score) + " against run totals " + std::to_string(game.total_score) + " / " +
                 std::to_string(game.total_trials));
        for (const std::string_view name : session_rows::COUNTERS)
            if (is_untouched(name) && counter(logger, name) != 0) fail(std::string(name) + " moved");
        const auto language = logger.metadata.find("language");
        if (language == logger.metadata.end() || language->second != "ko") fail("the session's language is not ko");
    }

    if (is_run_state(state)) {
        // The run's answers are the levels before this one, five each, and this level's so far.
        const LevelInfo info = game.level_manager->get_level_info();
        const int before = (info.level - 1) * TRIALS_PER_LEVEL;
        // The question on show counts as answered from feedback on. At level 3, question 2, with
        // five per level, before is 10, so the run must hold 11 answers in playing and 12 in
        // feedback; level_complete at that level needs 15.
        const int answered = state == State::playing    ? info.question - 1
                             : state == State::feedback ? info.question
                                                        : TRIALS_PER_LEVEL;
        if (info.level < 1 || info.level > TOTAL_LEVELS || game.total_trials != before + answered)
            fail("level " + std::to_string(info.level) + " question " + std::to_string(info.question) + " in " + std::string(state_name(state)) +
                 " with " + std::to_string(game.total_trials) + " answers in the run");
    }
    return failures;
}

// Starting from the game's present flag keeps a session that is already open from being reported
// as a new one. The last totals stay 0 until the first observe().
GameWatch::GameWatch(const ChoiceGame& game) : game_(game), was_open_(game.session_active) {}

// Finds openings and closings by comparing session_active with its value at the previous call. A
// session that closes and another that opens between two calls would look like one unbroken
// session.
std::vector<std::string> GameWatch::observe() {
    std::vector<std::string> failures = check_game(game_, loop_);
    const bool open = game_.session_active;
    if (was_open_ && !open) {
        const bool completed = game_.state == State::game_complete;
        // Uses the remembered totals, so the row does not depend on what the closing step leaves
        // in the game. After 7 right in 12 trials it expects 7 correct and 5 wrong.
        closed_.push_back({completed ? "completed" : "stopped", last_score_, last_trials_ - last_score_});
        if (completed && last_trials_ != TOTAL_LEVELS * TRIALS_PER_LEVEL)
            failures.push_back("a game completed after " + std::to_string(last_trials_) + " answers");
    }
    if (!was_open_ && open && (game_.total_trials != 0 || game_.total_score != 0))
        failures.push_back("a new session opened with run totals " + std::to_string(game_.total_score) + " / " +
                           std::to_string(game_.total_trials));
    // Updated last, because the comparisons above need the previous observation's values.
    was_open_ = open;
    last_score_ = game_.total_score;
    last_trials_ = game_.total_trials;
    return failures;
}

std::vector<std::string> GameWatch::after_quit() {
    // Set before observe(), so that check_game applies the rule for an ended loop. Otherwise a
    // session closed in the playing state would be reported as a failure.
    loop_ = Loop::Ended;
    std::vector<std::string> failures = observe();
    if (game_.session_active || game_.session_logger->active) failures.push_back("a session is open after the quit");
    return failures;
}

// Records a session still open at the last observation as stopped, without running check_game. If
// after_quit() already saw it close, was_open_ is false and no second row is added.
void GameWatch::after_clean_up() {
    if (was_open_ && !game_.session_active) closed_.push_back({"stopped", last_score_, last_trials_ - last_score_});
    was_open_ = game_.session_active;
}

// Checks each row by itself first, then against the session that closed at the same position.
std::vector<std::string> check_session_rows(const std::vector<std::vector<std::string>>& rows,
                                            const std::string& game_key, const std::vector<ExpectedRow>& expected) {
    std::vector<std::string> failures;
    // No rows at all, not even a header, is right as long as no session has closed.
    if (rows.empty()) {
        if (!expected.empty()) failures.push_back(std::to_string(expected.size()) + " sessions closed, but no file");
        return failures;
    }
    // The form of std::equal with both ends also compares the lengths, so a header with a missing
    // or extra column fails.
    if (!std::equal(rows[0].begin(), rows[0].end(), COLUMNS.begin(), COLUMNS.end(),
                    [](const std::string& name, const session_rows::Column& column) { return name == column.name; }))
        failures.push_back("the first row is not the header");
    if (rows.size() - 1 != expected.size())
        failures.push_back(std::to_string(rows.size() - 1) + " rows for " + std::to_string(expected.size()) +
                           " closed sessions");

    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const std::string where = "row " + std::to_string(i) + ": ";
        // Must come before the loop over the columns, which indexes the row up to the table's
        // width.
        if (row.size() != COLUMNS.size()) {
            failures.push_back(where + std::to_string(row.size()) + " fields");
            continue;
        }
        std::string times;
        bool times_right = true, numbers = true, moved = false;
        std::array<long long, COLUMNS.size()> values{};
        for (std::size_t c = 0; c < COLUMNS.size(); ++c) {
            const std::string& field = row[c];
            switch (COLUMNS[c].kind) {
                case Kind::key:
                    if (field != game_key) failures.push_back(where + "game '" + field + "'");
                    break;
                case Kind::time:
                    times += (times.empty() ? "" : " ") + field;
                    times_right = times_right && is_local_time(field);
                    break;
                // The parse stands left of && so that it runs even after an earlier field has
                // failed; the other way round, later values would stay 0 unread.
                case Kind::integer: numbers = parse_count(field, values[c]) && numbers; break;
                case Kind::counter:
                    numbers = parse_count(field, values[c]) && numbers;
                    moved = moved || (is_untouched(COLUMNS[c].name) && values[c] != 0);
                    break;
                case Kind::text: break;
            }
        }
        const long long correct = values[CORRECT_COLUMN], wrong = values[WRONG_COLUMN], score = values[SCORE_COLUMN];
        const std::string& status = row[STATUS_COLUMN];
        if (status != "completed" && status != "stopped") failures.push_back(where + "status '" + status + "'");
        if (!times_right) failures.push_back(where + "times " + times);
        if (row[LANGUAGE_COLUMN] != "ko") failures.push_back(where + "language '" + row[LANGUAGE_COLUMN] + "'");
        // A field that failed to parse left 0 in values, so the comparisons below would report
        // differences that are not in the file.
        if (!numbers) {
            failures.push_back(where + "a counter that is not a whole number");
            continue;
        }
        if (moved) failures.push_back(where + "an untouched counter moved");
        if (score != correct) failures.push_back(where + "score differs from the right answers");
        // A stopped game may hold any number of answers up to the full run; a completed one needs
        // exactly the full run.
        if (correct + wrong > TOTAL_LEVELS * TRIALS_PER_LEVEL ||
            (status == "completed" && correct + wrong != TOTAL_LEVELS * TRIALS_PER_LEVEL))
            failures.push_back(where + status + " with " + std::to_string(correct + wrong) + " answers");
        // Row 1 belongs to expected[0]. Surplus rows have no partner and were already reported by
        // the count above.
        if (i - 1 < expected.size()) {
            const ExpectedRow& e = expected[i - 1];
            if (status != e.status || correct != e.correct || wrong != e.wrong)
                failures.push_back(where + status + " " + row[CORRECT_COLUMN] + "/" + row[WRONG_COLUMN] +
                                   ", but the game closed it " + e.status + " " + std::to_string(e.correct) + "/" +
                                   std::to_string(e.wrong));
        }
    }
    return failures;
}

std::vector<std::string> check_session_file(const std::filesystem::path& file, const std::string& game_key,
                                            const std::vector<ExpectedRow>& expected) {
    std::vector<std::vector<std::string>> rows;
    // No file reads as no rows.
    const std::string text = read_bytes(file);
    // Catches a file cut off in the middle of a row. It also guarantees that the search for a row
    // end in the loop below finds one.
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0))
        return {"the file does not end with a whole row"};
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        std::vector<std::string> fields;
        std::stringstream line(text.substr(start, end - start));
        // std::getline yields nothing after a final comma, so a row whose last field is empty
        // comes out one field short.
        for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
        rows.push_back(std::move(fields));
        start = end + 2;
    }
    return check_session_rows(rows, game_key, expected);
}

}  // namespace kelmiro::soak
