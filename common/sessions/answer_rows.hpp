// The shape of the answers file's rows: one row per answer given, beside the session
// file, joined to its session by `session_started_at`. COLUMNS drives the header, the
// row's bytes and the logger's recognition of its own torn rows, as the session rows'
// table does. Plain C++: no SDL, no browser, no files.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "sessions/session_rows.hpp"

namespace kelmiro::answer_rows {

using session_rows::Kind;

// How the answer was given: the `input` column's words.
inline constexpr std::string_view KEYBOARD = "keyboard";
inline constexpr std::string_view MOUSE = "mouse";
inline constexpr std::string_view TOUCH = "touch";

// One answer as it stands in the file.
struct Row {
    std::string session_started_at;  // the session's started_at, as the session file has it
    long long level = 0;             // 1-20
    long long question = 0;          // 1-5
    long long items = 0;
    long long total_price = 0;
    long long paid = 0;
    long long correct_change = 0;
    long long chosen_change = 0;
    long long correct = 0;    // 1 or 0
    long long answer_ms = 0;  // from the first frame showing the options to the input, steady clock
    std::string input;        // KEYBOARD, MOUSE or TOUCH
    long long reading = 0;    // 1 when reading aloud was on
};

struct Column {
    std::string_view name;
    Kind kind;
    std::string Row::*text = nullptr;
    long long Row::*number = nullptr;
};

// The twelve columns of the answers file, in the order of every row.
inline constexpr std::array<Column, 12> COLUMNS = {{
    {.name = "session_started_at", .kind = Kind::time, .text = &Row::session_started_at},
    {.name = "level", .kind = Kind::integer, .number = &Row::level},
    {.name = "question", .kind = Kind::integer, .number = &Row::question},
    {.name = "items", .kind = Kind::integer, .number = &Row::items},
    {.name = "total_price", .kind = Kind::integer, .number = &Row::total_price},
    {.name = "paid", .kind = Kind::integer, .number = &Row::paid},
    {.name = "correct_change", .kind = Kind::integer, .number = &Row::correct_change},
    {.name = "chosen_change", .kind = Kind::integer, .number = &Row::chosen_change},
    {.name = "correct", .kind = Kind::integer, .number = &Row::correct},
    {.name = "answer_ms", .kind = Kind::integer, .number = &Row::answer_ms},
    {.name = "input", .kind = Kind::text, .text = &Row::input},
    {.name = "reading", .kind = Kind::integer, .number = &Row::reading},
}};

namespace detail {
constexpr bool table_is_sound() {
    for (const Column& column : COLUMNS) {
        if ((column.kind == Kind::time || column.kind == Kind::text) != (column.text != nullptr)) return false;
        if ((column.kind == Kind::integer) != (column.number != nullptr)) return false;
    }
    return true;
}
static_assert(table_is_sound(), "COLUMNS: texts and times in a text of Row, integers in a number");
}  // namespace detail

// The header row without its line end; rows end with session_rows::LINE_END.
inline constexpr std::string_view HEADER{session_rows::detail::header_text<COLUMNS>.data(),
                                         session_rows::detail::header_text<COLUMNS>.size()};

// The row's bytes, CR LF included.
std::string format_row(const Row& row);

// The longest row, line end included, that the logger writes: the bound of the tail it reads.
std::size_t longest_row();

// True when `tail` (bytes after the file's last line end, none of them a line end) is a
// non-empty prefix of the header or of a row: a write of the logger's that a crash cut short.
bool is_own_prefix(std::string_view tail);

}  // namespace kelmiro::answer_rows
