// Timing an answer and building its row; see answer_log.hpp.
#include "records/answer_log.hpp"

#include <utility>

namespace kelmiro {
namespace {

std::string_view input_word(AnswerInput input) {
    switch (input) {
        case AnswerInput::keyboard: return answer_rows::KEYBOARD;
        case AnswerInput::mouse: return answer_rows::MOUSE;
        case AnswerInput::touch: return answer_rows::TOUCH;
    }
    return answer_rows::KEYBOARD;
}

}  // namespace

AnswerLog::AnswerLog(std::function<bool()> reading_on, SteadyClock clock)
    : reading_on_(std::move(reading_on)), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void AnswerLog::after_draw(ChoiceGame& game) {
    // The frame just shown is the first with the options when none was before it.
    if (!game.play().answering) {
        shown_at_.reset();
    } else if (!shown_at_ || shown_question_ != game.questions_prepared) {
        shown_at_ = clock_();
        shown_question_ = game.questions_prepared;
    }
    // The answer's row goes to disk only now that its feedback is on the screen (and, in
    // the browser, handed to the page by the overlay attached before this). A session that
    // ended before this frame has written it already.
    if (row_waiting_) {
        row_waiting_ = false;
        if (game.session_logger->pending_answer_rows() > 0) game.session_logger->flush_pending();
    }
}

void AnswerLog::on_answer(ChoiceGame& game, const Answer& answer) {
    // An answer given before any frame showed its options took no time to see them.
    long long ms = 0;
    if (shown_at_ && shown_question_ == game.questions_prepared) ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *shown_at_).count();
    shown_at_.reset();
    const bool reading = reading_on_ && reading_on_();
    game.session_logger->record_answer(answer_row(game.level_manager->get_current_trial(), answer, ms, reading));
    row_waiting_ = true;
}

answer_rows::Row answer_row(const Trial& trial, const Answer& answer, long long answer_ms, bool reading_on) {
    answer_rows::Row row;
    row.level = answer.level;
    row.question = answer.question;
    row.items = static_cast<long long>(trial.items.size());
    row.total_price = trial.total;
    row.paid = trial.paid;
    row.correct_change = trial.change;
    // Options of this game are amounts; another game's texts would count as none chosen.
    row.chosen_change = money_amount(answer.chosen).value_or(0);
    row.correct = answer.correct ? 1 : 0;
    row.answer_ms = answer_ms;
    row.input = std::string(input_word(answer.input));
    row.reading = reading_on ? 1 : 0;
    return row;
}

AnswerLog& attach_answer_log(ChoiceGame& game, std::function<bool()> reading_on) {
    return game.attach(std::make_unique<AnswerLog>(std::move(reading_on)));
}

}  // namespace kelmiro
