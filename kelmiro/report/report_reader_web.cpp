// The browser build's reader of the session file and the answers file for the report: the same C++ reader as
// the desktop program, as a small WebAssembly module of its own (KelmiroReportReader)
// that report_page.js loads on the report's first opening. No game and no SDL: the game's
// key comes from session_name.hpp. Being a program of its own, it has its own bridge, this
// file: report_page.js takes the file's bytes from the game's page_bridge.cpp and hands
// them to the calls below. It hands the records over as arrays of numbers in its memory
// and a short JSON text for the rest: writing 100,000 rows as JSON and parsing them again
// took longer than reading the file.
//
//   call                        direction       data
//   kelmiro_report_begin(size)  page -> reader  the file's size in bytes
//   kelmiro_report_add(at, n)   page -> reader  n bytes of the file at `at` in its memory
//   kelmiro_report_end()        reader -> page  {"fields", "statuses", "unreadable", "rows"}
//   kelmiro_report_column(i)    reader -> page  field i's "rows" doubles in its memory
//   kelmiro_answers_begin()     page -> reader  the answers file beside it, read the same way:
//   kelmiro_answers_add(at, n)                  its bytes in pieces,
//   kelmiro_answers_end()       reader -> page  {"fields", "unreadable", "rows"}
//   kelmiro_answers_column(i)   reader -> page  field i's "rows" doubles
//
// The page feeds the file in pieces: the browser runs a long first call in its quick
// first compile of the module for the whole call, while later calls get the optimised one.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>

#include "text/json_text.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_report.hpp"

namespace {
kelmiro::session_report::NumberColumns last;
std::string last_about;
kelmiro::answer_report::NumberColumns answers;
std::string answers_about;

// The names as the JSON text of a list: "[\"a\", \"b\"]".
template <typename Names>
std::string names_json(const Names& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += kelmiro::json_string_text(names[i]);
    }
    return out + "]";
}
}  // namespace

// Starts a new read of a file of `size` bytes.
extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_report_begin(int size) {
    last = {};
    for (auto& column : last.columns) column.reserve(static_cast<std::size_t>(size) / 48 + 1);
}

// Reads the next `size` bytes at `bytes`, which end at a line end or the file's end.
extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_report_add(const char* bytes, int size) {
    kelmiro::session_report::add_number_columns(last, std::string_view(bytes, static_cast<std::size_t>(size)),
                                                kelmiro::session_name::GAME_KEY);
}

// What was read: {"fields": [...], "statuses": [...], "unreadable": N, "rows": N}. Valid,
// with the columns, until the next read begins.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_report_end() {
    using namespace kelmiro;
    last_about = "{\"fields\": " + names_json(session_report::FIELDS) + ", \"statuses\": " + names_json(last.statuses) +
                 ", \"unreadable\": " + std::to_string(last.unreadable) +
                  ", \"rows\": " + std::to_string(last.columns[0].size()) + "}";
    return last_about.c_str();
}

// The values of field `field` of the last read, "rows" doubles.
extern "C" EMSCRIPTEN_KEEPALIVE const double* kelmiro_report_column(int field) {
    return last.columns[static_cast<std::size_t>(field)].data();
}

// Starts a new read of an answers file of `size` bytes.
extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_answers_begin(int size) {
    answers = {};
    // About 60 bytes a row.
    for (auto& column : answers.columns) column.reserve(static_cast<std::size_t>(size) / 60 + 1);
}

// Reads the next `size` bytes at `bytes`, which end at a line end or the file's end.
extern "C" EMSCRIPTEN_KEEPALIVE void kelmiro_answers_add(const char* bytes, int size) {
    kelmiro::answer_report::add_number_columns(answers, std::string_view(bytes, static_cast<std::size_t>(size)));
}

// What was read: {"fields": [...], "unreadable": N, "rows": N}, valid until the next read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_answers_end() {
    using namespace kelmiro;
    answers_about = "{\"fields\": " + names_json(answer_report::FIELDS) + ", \"unreadable\": " +
                    std::to_string(answers.unreadable) +
                     ", \"rows\": " + std::to_string(answers.columns[0].size()) + "}";
    return answers_about.c_str();
}

// The values of field `field` of the last answers read, "rows" doubles.
extern "C" EMSCRIPTEN_KEEPALIVE const double* kelmiro_answers_column(int field) {
    return answers.columns[static_cast<std::size_t>(field)].data();
}
