// What must hold of a game after anything a player does: the checks the soak and the
// event fuzzer run after every event and every frame, and a record of the sessions
// that closed, to compare with the rows of the session file. No test framework here,
// so the fuzzer can use it as well: a check returns its failures as sentences.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "choice_engine.hpp"

namespace kelmiro::soak {

// The row a closed session must have left, as seen from the game when it closed.
struct ExpectedRow {
    std::string status;
    long long correct = 0;
    long long wrong = 0;
};

// The state invariants alone, for one moment of a game. After a quit the frame still
// runs its update and draw, but the session is closed whatever the state.
enum class Loop { Running, Ended };
std::vector<std::string> check_game(const ChoiceGame& game, Loop loop = Loop::Running);

// Watches one game between events: what it must look like at any moment, and which
// sessions closed. observe() goes after every event and after every update.
class GameWatch {
public:
    explicit GameWatch(const ChoiceGame& game);

    // The failures of this moment, empty when all holds.
    std::vector<std::string> observe();
    // A quit ended the loop: no session may be open any more.
    std::vector<std::string> after_quit();
    // The program's clean-up closed what was open; the state it left is no longer played.
    void after_clean_up();

    const std::vector<ExpectedRow>& closed_sessions() const { return closed_; }

private:
    const ChoiceGame& game_;
    Loop loop_ = Loop::Running;
    bool was_open_ = false;
    long long last_score_ = 0, last_trials_ = 0;
    std::vector<ExpectedRow> closed_;
};

// Splits a session file as this game writes it (no field is ever quoted) and checks
// every row: twelve fields, the header first, counters that agree with each other, and
// the rows equal to the sessions seen closing, in order.
std::vector<std::string> check_session_file(const std::filesystem::path& file, const std::string& game_key,
                                            const std::vector<ExpectedRow>& expected);

// The same checks on rows already parsed (by Python's csv module in the soak), header included.
std::vector<std::string> check_session_rows(const std::vector<std::vector<std::string>>& rows,
                                            const std::string& game_key, const std::vector<ExpectedRow>& expected);

}  // namespace kelmiro::soak
