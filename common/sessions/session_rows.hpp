// The shape of the rows that the session logger writes: the table of their columns, how a
// row is built, and how a reader (the logger's own repair, the caregivers' report) tells
// this logger's rows and its torn pieces from anything else in a file. The header, the
// row's bytes, the strict reading, the report's fields and the soak's checks all follow
// COLUMNS. Plain C++: no SDL, no browser, no files.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelmiro::session_rows {

// How a column's values are written, and so how a reader knows one of this logger's.
enum class Kind {
    key,      // the game key: it names the file, and a reader takes only the rows of its own key
    text,     // any text, quoted where it needs it; a row is read back only with it bare
    time,     // local time as YYYY-MM-DDTHH:MM:SS, no fraction, no zone
    integer,  // a whole number as std::to_string writes it
    counter,  // an integer that a session counts under the column's name; 0 when never counted
};

struct Row;

struct Column {
    std::string_view name;
    Kind kind;
    // Where a Row keeps the value: `text` for key, text and time columns, `number` for an
    // integer one; a counter's is its place in Row::counters, in the order of the table.
    std::string Row::*text = nullptr;
    long long Row::*number = nullptr;
    // Its place among the caregivers' report's fields, from 1 (their order is the order of
    // the report's records); 0: the report leaves it out.
    int report_place = 0;
};

// One session as it stands in the file; times as written (local, no zone).
struct Row {
    std::string game;
    std::string status;
    std::string started_at;
    std::string ended_at;
    long long duration_seconds = 0;
    std::string language;
    std::array<long long, 6> counters{};  // in the order of COUNTERS
};

// The twelve columns of the session file, in the order of every row.
inline constexpr std::array<Column, 12> COLUMNS = {{
    {.name = "game", .kind = Kind::key, .text = &Row::game},
    {.name = "status", .kind = Kind::text, .text = &Row::status, .report_place = 3},
    {.name = "started_at", .kind = Kind::time, .text = &Row::started_at, .report_place = 1},
    {.name = "ended_at", .kind = Kind::time, .text = &Row::ended_at, .report_place = 2},
    {.name = "duration_seconds", .kind = Kind::integer, .number = &Row::duration_seconds, .report_place = 4},
    {.name = "language", .kind = Kind::text, .text = &Row::language},
    {.name = "levels_cleared", .kind = Kind::counter, .report_place = 5},
    {.name = "correct_actions", .kind = Kind::counter, .report_place = 6},
    {.name = "wrong_actions", .kind = Kind::counter, .report_place = 7},
    {.name = "hints_used", .kind = Kind::counter},
    {.name = "restarts", .kind = Kind::counter},
    {.name = "score", .kind = Kind::counter, .report_place = 8},
}};

// The index in COLUMNS of the column `name`; COLUMNS.size() when there is none.
constexpr std::size_t column_index(std::string_view name) {
    for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        if (COLUMNS[i].name == name) return i;
    return COLUMNS.size();
}

namespace detail {

constexpr std::size_t count_of(Kind kind) {
    std::size_t n = 0;
    for (const Column& column : COLUMNS) n += column.kind == kind;
    return n;
}

// The parser matches a row's key as its first bytes, and every value needs exactly one place.
constexpr bool table_is_sound() {
    if (COLUMNS[0].kind != Kind::key || count_of(Kind::key) != 1) return false;
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        const Column& column = COLUMNS[i];
        const bool texts = column.kind == Kind::key || column.kind == Kind::text || column.kind == Kind::time;
        if (texts != (column.text != nullptr)) return false;
        if ((column.kind == Kind::integer) != (column.number != nullptr)) return false;
        if (column_index(column.name) != i) return false;
    }
    return true;
}
static_assert(table_is_sound(), "COLUMNS: the key first and once, every value in one place of Row, names unique");
static_assert(count_of(Kind::counter) == std::tuple_size_v<decltype(Row::counters)>,
              "Row::counters holds one value per counter column");

// The header row of a table of columns (each with a `name`), the names joined by commas:
// one table gives the file its header, whatever file of this logger's it is.
template <const auto& columns>
constexpr std::size_t header_size() {
    std::size_t size = columns.size() - 1;  // the commas
    for (const auto& column : columns) size += column.name.size();
    return size;
}

template <const auto& columns>
inline constexpr std::array<char, header_size<columns>()> header_text = [] {
    std::array<char, header_size<columns>()> text{};
    std::size_t at = 0;
    for (const auto& column : columns) {
        if (at) text[at++] = ',';
        for (const char c : column.name) text[at++] = c;
    }
    return text;
}();

// For each column, its place in Row::counters; COLUMNS.size() for a column that is no counter.
inline constexpr std::array<std::size_t, COLUMNS.size()> COUNTER_PLACES = [] {
    std::array<std::size_t, COLUMNS.size()> places{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        places[i] = COLUMNS[i].kind == Kind::counter ? next++ : COLUMNS.size();
    return places;
}();

}  // namespace detail

// The header row without its line end; every row the logger writes ends with CR LF.
inline constexpr std::string_view HEADER{detail::header_text<COLUMNS>.data(), detail::header_text<COLUMNS>.size()};
inline constexpr std::string_view LINE_END = "\r\n";

// The names of the counter columns, in the order of Row::counters: the counters that a
// session opens with at 0.
inline constexpr std::array<std::string_view, detail::count_of(Kind::counter)> COUNTERS = [] {
    std::array<std::string_view, detail::count_of(Kind::counter)> names{};
    for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        if (COLUMNS[i].kind == Kind::counter) names[detail::COUNTER_PLACES[i]] = COLUMNS[i].name;
    return names;
}();

// The index in Row::counters of the counter `name`; COUNTERS.size() when there is none.
constexpr std::size_t counter_index(std::string_view name) {
    const std::size_t column = column_index(name);
    return column < COLUMNS.size() && COLUMNS[column].kind == Kind::counter ? detail::COUNTER_PLACES[column]
                                                                              : COUNTERS.size();
}

// The value of the integer or counter column at `column` in `row`.
inline long long number_of(const Row& row, std::size_t column) {
    const Column& c = COLUMNS[column];
    return c.number ? row.*c.number : row.counters[detail::COUNTER_PLACES[column]];
}
inline long long& number_of(Row& row, std::size_t column) {
    const Column& c = COLUMNS[column];
    return c.number ? row.*c.number : row.counters[detail::COUNTER_PLACES[column]];
}

// The row's bytes, CR LF included, quoted by the file's rules where a value needs it.
std::string format_row(const Row& row);

// The longest row, line end included, that the logger can write for this game key and a
// status and language of at most `longest_value` bytes: the bound of the tail it reads.
std::size_t longest_row(std::string_view game_key, std::size_t longest_value = 32);

// The row in `line` (without its line end) when it is one that the logger for
// `game_key` could have written; nothing for the header and for anything else.
std::optional<Row> parse_own_row(std::string_view line, std::string_view game_key);

// The same rule without a Row: the row's values as views into `line` (the key as views of
// `game_key`), one per column in the order of COLUMNS. For readers of many rows, which
// need no copy of each value.
using Fields = std::array<std::string_view, COLUMNS.size()>;
std::optional<Fields> own_row_fields(std::string_view line, std::string_view game_key);

// The rules of one field of the given kind, shared by every file this logger writes:
// `value` appended, quoted where it needs it; whether `text` is a whole field the logger
// writes; whether it could begin one.
void append_field(std::string& row, std::string_view value);
bool is_field(Kind kind, std::string_view text);
bool starts_field(Kind kind, std::string_view text);
// The most bytes a value of this kind takes, with a text of at most `longest_text` bytes.
std::size_t widest(Kind kind, std::size_t longest_text);
// True when `text`, split at its commas, holds whole fields of `kinds` in order, the last
// piece only the beginning of one, and no more pieces than kinds: a row cut short.
bool starts_fields(std::string_view text, std::span<const Kind> kinds);

// True when `tail` (bytes after the file's last line end, none of them a line end) is a
// non-empty prefix of the header or of a row that the logger for `game_key` could have
// written: a write of its own that a crash cut short.
bool is_own_prefix(std::string_view tail, std::string_view game_key);

}  // namespace kelmiro::session_rows
