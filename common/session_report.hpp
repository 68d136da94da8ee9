// The session file as the caregivers' report reads it: the rows that this game's logger
// wrote, in file order, and how many other lines were passed over; and their JSON for
// the report's view. Plain C++: no SDL, no browser, no file calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "session_rows.hpp"

namespace kelmiro::session_report {

struct Records {
    std::vector<session_rows::Row> rows;  // as they stand in the file, oldest first
    std::size_t unreadable = 0;           // non-empty lines that are neither a header nor a row of ours
};

// Splits `bytes` at CR LF, LF or a lone CR and keeps the lines that the logger for
// `game_key` could have written. Header lines and empty lines are passed over uncounted.
Records read_records(std::string_view bytes, std::string_view game_key);

// The names of the columns of `records_json`, in their order.
inline constexpr std::string_view FIELDS[] = {
    "started_at", "ended_at", "status", "duration_seconds", "levels_cleared", "correct_actions", "wrong_actions",
    "score"};

// {"fields": [...FIELDS], "columns": [[...], ...], "statuses": [...], "unreadable": N, "now": "..."},
// pure ASCII: one array per field, each with a value per row in file order. Times are the
// numbers YYYYMMDDHHMMSS, a status is its index in "statuses", the rest are as counted.
// An empty `now` becomes null: the view then takes its own clock.
std::string records_json(const Records& records, std::string_view now);

// JSON text that can stand inside <script type="application/json">: every '<' (only ever
// inside a string) becomes \u003c, so no "</script>" or "<!--" can end the block early.
std::string script_safe(std::string_view json);

}  // namespace kelmiro::session_report
