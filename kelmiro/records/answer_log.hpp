// The answers file's rows: times each answer from the first frame that showed the
// question's options to the input that gave it, by the steady clock, and hands the row
// to the game's session logger, which writes it beside the session file once the frame
// showing the answer's feedback has been presented. The engine keeps no clock; this
// extension brings one. Portable: no SDL, no browser.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "choice_engine.hpp"
#include "sessions/answer_rows.hpp"

namespace kelmiro {

class AnswerLog : public Extension {
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // reading_on: whether reading aloud is on for whoever plays now, asked at each answer.
    // clock: the steady clock; tests pass their own.
    explicit AnswerLog(std::function<bool()> reading_on, SteadyClock clock = {});

    void after_draw(ChoiceGame& game) override;
    void on_answer(ChoiceGame& game, const Answer& answer) override;

private:
    std::function<bool()> reading_on_;
    SteadyClock clock_;
    // When the options of the question on the screen were first shown, and which question
    // that was (the engine's questions_prepared); none while no question takes an answer.
    std::optional<std::chrono::steady_clock::time_point> shown_at_;
    long long shown_question_ = 0;
    // An answer's row was handed to the logger and waits for the frame after it.
    bool row_waiting_ = false;
};

// The row of one answer to `trial`, `answer_ms` after its options showed; the session's
// start is the logger's to fill in.
answer_rows::Row answer_row(const Trial& trial, const Answer& answer, long long answer_ms, bool reading_on);

// The answers' log attached to the game.
AnswerLog& attach_answer_log(ChoiceGame& game, std::function<bool()> reading_on);

}  // namespace kelmiro
