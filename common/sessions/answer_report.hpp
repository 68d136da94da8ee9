// The answers file as the caregivers' report reads it: the answers that this game's
// logger wrote, as columns of numbers for the view, and how many other lines were passed
// over. The view joins them to their sessions by `session_started_at`. Plain C++: no SDL,
// no browser, no file calls.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelmiro::answer_report {

// The columns the report carries, in the order of answers_json's "columns".
inline constexpr std::array<std::string_view, 5> FIELDS = {"session_started_at", "level", "items", "correct",
                                                           "answer_ms"};

// {"fields": [...FIELDS], "columns": [[...], ...], "unreadable": N}, pure ASCII, one array
// per field with a value per answer in file order; the time packed as YYYYMMDDHHMMSS, as
// records_json writes it. A line is an answer when it is a whole row of answer_rows'
// columns as the logger writes them, `correct` 0 or 1 and `answer_ms` not below 0; the
// header and empty lines are passed over uncounted, anything else is counted unreadable.
std::string answers_json(std::string_view bytes);

// The same answers as numbers, one array per field in the order of FIELDS, each value as
// answers_json writes it: for the browser's reader, which hands them over as they are,
// without a JSON text to write and parse.
struct NumberColumns {
    std::array<std::vector<double>, FIELDS.size()> columns;
    std::size_t unreadable = 0;
    std::string last_time;  // the last row's session time, which most rows repeat
};

// Reads a piece of the file into `answers`: each piece ends at a line end (or the file's
// end), so that a large file can be read in several short calls.
void add_number_columns(NumberColumns& answers, std::string_view whole_lines);

// The records JSON of a session file (session_report::file_records_json) with the answers
// JSON beside its fields, as "answers": the view finds them there or shows no answer times.
std::string with_answers(std::string records_json, std::string_view answers_json);

// The answers file beside `session_file`: "X_answers.csv" beside "X_sessions.csv" (the
// game's own names), and beside any other "X.csv" as well.
std::filesystem::path answers_file_beside(const std::filesystem::path& session_file);

}  // namespace kelmiro::answer_report
