// Building an answer row, and telling the logger's torn pieces of one; see answer_rows.hpp.
// Pure functions on text, on the field rules of session_rows.
#include "sessions/answer_rows.hpp"

#include <algorithm>

namespace kelmiro::answer_rows {
namespace {

// The longest `input` word.
constexpr std::size_t LONGEST_INPUT = std::max({KEYBOARD.size(), MOUSE.size(), TOUCH.size()});

constexpr std::array<Kind, COLUMNS.size()> KINDS = [] {
    std::array<Kind, COLUMNS.size()> kinds{};
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) kinds[i] = COLUMNS[i].kind;
    return kinds;
}();

}  // namespace

std::string format_row(const Row& row) {
    std::string text;
    text.reserve(96);
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        if (i) text += ',';
        if (const auto member = COLUMNS[i].text) {
            session_rows::append_field(text, row.*member);
        } else {
            text += std::to_string(row.*COLUMNS[i].number);
        }
    }
    text += session_rows::LINE_END;
    return text;
}

std::size_t longest_row() {
    std::size_t row = (COLUMNS.size() - 1) + session_rows::LINE_END.size();
    for (const Column& column : COLUMNS) row += session_rows::widest(column.kind, LONGEST_INPUT);
    return std::max(row, HEADER.size() + session_rows::LINE_END.size());
}

bool is_own_prefix(std::string_view tail) {
    if (tail.empty() || tail.find_first_of("\r\n") != std::string_view::npos) return false;
    if (HEADER.substr(0, tail.size()) == tail) return true;
    return session_rows::starts_fields(tail, KINDS);
}

}  // namespace kelmiro::answer_rows
