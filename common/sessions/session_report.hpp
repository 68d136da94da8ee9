// The session file as the caregivers' report reads it: the rows that this game's logger
// wrote, in file order, and how many other lines were passed over; and their JSON for
// the report's view. Plain C++: no SDL, no browser, no file calls.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/session_rows.hpp"

namespace kelmiro::session_report {

struct Records {
    std::vector<session_rows::Row> rows;  // as they stand in the file, oldest first
    std::size_t unreadable = 0;           // non-empty lines that are neither a header nor a row of ours
};

// Splits `bytes` at CR LF, LF or a lone CR and keeps the lines that the logger for
// `game_key` could have written. Header lines and empty lines are passed over uncounted.
Records read_records(std::string_view bytes, std::string_view game_key);

namespace detail {
inline constexpr std::size_t FIELD_COUNT = [] {
    std::size_t n = 0;
    for (const session_rows::Column& column : session_rows::COLUMNS) n += column.report_place > 0;
    return n;
}();
}  // namespace detail

// The columns that the report carries (session_rows::Column::report_place), as indices
// in session_rows::COLUMNS, in the order of its fields.
inline constexpr std::array<std::size_t, detail::FIELD_COUNT> FIELD_COLUMNS = [] {
    std::array<std::size_t, detail::FIELD_COUNT> columns{};
    for (std::size_t i = 0; i < session_rows::COLUMNS.size(); ++i) {
        const int place = session_rows::COLUMNS[i].report_place;
        if (place > 0 && static_cast<std::size_t>(place) <= columns.size()) columns[place - 1] = i;
    }
    return columns;
}();
static_assert(
    [] {
        for (std::size_t p = 0; p < FIELD_COLUMNS.size(); ++p)
            if (session_rows::COLUMNS[FIELD_COLUMNS[p]].report_place != static_cast<int>(p + 1)) return false;
        return true;
    }(),
    "the report's places run from 1 without a gap or a place given twice");

// The names of the columns of `records_json`, in their order.
inline constexpr std::array<std::string_view, detail::FIELD_COUNT> FIELDS = [] {
    std::array<std::string_view, detail::FIELD_COUNT> names{};
    for (std::size_t p = 0; p < names.size(); ++p) names[p] = session_rows::COLUMNS[FIELD_COLUMNS[p]].name;
    return names;
}();

// {"fields": [...FIELDS], "columns": [[...], ...], "statuses": [...], "unreadable": N, "now": "..."},
// pure ASCII: one array per field, each with a value per row in file order. Times are the
// numbers YYYYMMDDHHMMSS, a status is its index in "statuses", the rest are as counted.
// An empty `now` becomes null: the view then takes its own clock.
std::string records_json(const Records& records, std::string_view now);

// records_json(read_records(bytes, game_key), now), read and written in one pass over the
// file with no Row per line: the browser's reader and the desktop program take this one.
std::string file_records_json(std::string_view bytes, std::string_view game_key, std::string_view now);

// The records as numbers, one array per field in the order of FIELDS, each value as
// records_json writes it (a time as YYYYMMDDHHMMSS, a status as its index in `statuses`):
// for a reader that hands them over as they are, without a JSON text to write and parse.
// A counter beyond 2^53 loses its last digits, as it does in any JSON reader.
struct NumberColumns {
    std::array<std::vector<double>, FIELD_COLUMNS.size()> columns;
    std::vector<std::string> statuses;
    std::size_t unreadable = 0;
};
NumberColumns file_number_columns(std::string_view bytes, std::string_view game_key);

// The same, a piece of the file at a time: each piece ends at a line end (or the file's
// end), so that a reader of a large file can be called in several short runs.
void add_number_columns(NumberColumns& records, std::string_view whole_lines, std::string_view game_key);

// JSON text that can stand inside <script type="application/json">: every '<' (only ever
// inside a string) becomes \u003c, so no "</script>" or "<!--" can end the block early.
std::string script_safe(std::string_view json);

}  // namespace kelmiro::session_report
