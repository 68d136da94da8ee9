// The shape of the rows that the session logger writes: how a row is built, and how a
// reader (the logger's own repair, the caregivers' report) tells this logger's rows and
// its torn pieces from anything else in a file. Plain C++: no SDL, no browser, no files.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelmiro::session_rows {

// The header row without its line end; every row the logger writes ends with CR LF.
inline constexpr std::string_view HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score";
inline constexpr std::string_view LINE_END = "\r\n";

inline constexpr std::array<std::string_view, 6> COUNTERS = {
    "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"};

// One session as it stands in the file; times as written (local, no zone).
struct Row {
    std::string game;
    std::string status;
    std::string started_at;
    std::string ended_at;
    long long duration_seconds = 0;
    std::string language;
    std::array<long long, COUNTERS.size()> counters{};  // in the order of COUNTERS
};

// The row's bytes, CR LF included, quoted by the file's rules where a value needs it.
std::string format_row(const Row& row);

// The longest row, line end included, that the logger can write for this game key and a
// status and language of at most `longest_value` bytes: the bound of the tail it reads.
std::size_t longest_row(std::string_view game_key, std::size_t longest_value = 32);

// The row in `line` (without its line end) when it is one that the logger for
// `game_key` could have written; nothing for the header and for anything else.
std::optional<Row> parse_own_row(std::string_view line, std::string_view game_key);

// True when `tail` (bytes after the file's last line end, none of them a line end) is a
// non-empty prefix of the header or of a row that the logger for `game_key` could have
// written: a write of its own that a crash cut short.
bool is_own_prefix(std::string_view tail, std::string_view game_key);

}  // namespace kelmiro::session_rows
