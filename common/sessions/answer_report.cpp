// Reads the answers file with the logger's own field rules (session_rows::is_field over
// answer_rows::COLUMNS), so that the report and the logger never disagree on a row.
#include "sessions/answer_report.hpp"

#include <cstring>

#include "sessions/answer_rows.hpp"
#include "sessions/report_lines.hpp"
#include "sessions/session_name.hpp"

namespace kelmiro::answer_report {

namespace {

using answer_rows::COLUMNS;
using session_rows::Kind;

constexpr std::size_t column_of(std::string_view name) {
    for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        if (COLUMNS[i].name == name) return i;
    return COLUMNS.size();
}

constexpr std::array<std::size_t, FIELDS.size()> FIELD_COLUMNS = [] {
    std::array<std::size_t, FIELDS.size()> columns{};
    for (std::size_t f = 0; f < FIELDS.size(); ++f) columns[f] = column_of(FIELDS[f]);
    return columns;
}();
static_assert(
    [] {
        for (const std::size_t column : FIELD_COLUMNS)
            if (column >= COLUMNS.size()) return false;
        return COLUMNS[FIELD_COLUMNS[0]].kind == Kind::time;
    }(),
    "every field of the report is a column of the answers file, the first its session's time");

constexpr std::size_t CORRECT = column_of("correct");
constexpr std::size_t ANSWER_MS = column_of("answer_ms");

using Fields = std::array<std::string_view, COLUMNS.size()>;

// The line's fields when it is an answer row of ours; a text field is bare (no quote, no
// comma), so the commas alone split it. `known_time` is a session time already found
// right: the answers of a session stand together, so most rows repeat the one before.
bool own_fields(std::string_view line, std::string_view known_time, Fields& fields) {
    const char* at = line.data();
    const char* const end = at + line.size();
    std::size_t column = 0;
    // The session time of the row before, with its comma: neither searched nor checked again.
    if (!known_time.empty() && line.size() > known_time.size() && line[known_time.size()] == ',' &&
        line.starts_with(known_time)) {
        fields[column++] = line.substr(0, known_time.size());
        at += known_time.size() + 1;
    }
    for (; column < COLUMNS.size(); ++column) {
        // The other fields are a few bytes each: a look at each byte beats a call of memchr,
        // and tells on the way whether they are all digits.
        const char* stop = at;
        bool digits = true;
        while (stop != end && *stop != ',') {
            digits &= static_cast<unsigned char>(*stop - '0') < 10;
            ++stop;
        }
        const bool found = stop != end;
        const bool last = column + 1 == COLUMNS.size();
        // A comma after the last column is a column too many; none before it, too few.
        if (last == found) return false;
        const std::string_view value(at, static_cast<std::size_t>(stop - at));
        // The common case decided here: a year of answers is hundreds of thousands of rows
        // of ten integers each, of a few digits without a sign or a leading zero.
        const bool plain = digits && !value.empty() && value.size() < 10 && (value[0] != '0' || value.size() == 1);
        if (!(COLUMNS[column].kind == Kind::integer && plain) && !session_rows::is_field(COLUMNS[column].kind, value))
            return false;
        fields[column] = value;
        at = stop + 1;
    }
    return (fields[CORRECT] == "0" || fields[CORRECT] == "1") && fields[ANSWER_MS].front() != '-';
}

}  // namespace

std::string answers_json(std::string_view bytes) {
    std::array<std::string, FIELDS.size()> columns;
    // About 60 bytes a row in the file: room for every value from the start.
    const std::size_t rows_hint = bytes.size() / 60 + 1;
    columns[0].reserve(rows_hint * 15);
    for (std::size_t f = 1; f < FIELDS.size(); ++f) columns[f].reserve(rows_hint * 6);
    std::size_t rows = 0, unreadable = 0;
    Fields fields;
    // The last row's session time (a view into `bytes`) and its packed number.
    std::string_view last_time;
    std::string last_packed;
    report_lines::for_each_line(bytes, [&](std::string_view line) {
        if (line.empty() || line == answer_rows::HEADER) return;
        if (!own_fields(line, last_time, fields)) {
            ++unreadable;
            return;
        }
        const std::string_view time = fields[FIELD_COLUMNS[0]];
        if (time != last_time) {
            last_time = time;
            last_packed.clear();
            report_lines::append_packed_time(last_packed, time);
        }
        for (std::size_t f = 0; f < FIELDS.size(); ++f) {
            std::string& out = columns[f];
            if (rows) out += ',';
            out.append(f == 0 ? std::string_view(last_packed) : fields[FIELD_COLUMNS[f]]);
        }
        ++rows;
    });
    std::string out = "{\"fields\": [";
    std::size_t size = out.size() + 128;
    for (const std::string& column : columns) size += column.size() + 4;
    out.reserve(size);
    for (std::size_t f = 0; f < FIELDS.size(); ++f) {
        if (f) out += ", ";
        out += '"';
        out += FIELDS[f];
        out += '"';
    }
    out += "], \"columns\": [";
    for (std::size_t f = 0; f < columns.size(); ++f) {
        out += f ? ", [" : "[";
        out += columns[f];
        out += ']';
    }
    out += "], \"unreadable\": ";
    out += std::to_string(unreadable);
    out += '}';
    return out;
}

void add_number_columns(NumberColumns& answers, std::string_view bytes) {
    Fields fields;
    report_lines::for_each_line(bytes, [&](std::string_view line) {
        if (line.empty() || line == answer_rows::HEADER) return;
        if (!own_fields(line, answers.last_time, fields)) {
            ++answers.unreadable;
            return;
        }
        const std::string_view time = fields[FIELD_COLUMNS[0]];
        if (time != answers.last_time) answers.last_time.assign(time);
        answers.columns[0].push_back(report_lines::packed_time_value(time));
        for (std::size_t f = 1; f < FIELDS.size(); ++f)
            answers.columns[f].push_back(report_lines::number_value(fields[FIELD_COLUMNS[f]]));
    });
}

std::string with_answers(std::string records_json, std::string_view answers) {
    if (records_json.empty() || records_json.back() != '}') return records_json;
    records_json.pop_back();
    records_json.reserve(records_json.size() + answers.size() + 16);
    records_json += ", \"answers\": ";
    records_json += answers;
    records_json += '}';
    return records_json;
}

std::filesystem::path answers_file_beside(const std::filesystem::path& session_file) {
    std::u8string stem = session_file.stem().u8string();
    const std::u8string_view sessions(reinterpret_cast<const char8_t*>(session_name::SESSIONS.data()),
                                      session_name::SESSIONS.size());
    if (stem.ends_with(sessions)) stem.resize(stem.size() - sessions.size());
    const std::string tail = std::string(session_name::ANSWERS).append(session_name::CSV);
    stem.append(reinterpret_cast<const char8_t*>(tail.data()), tail.size());
    return session_file.parent_path() / std::filesystem::path(stem);
}

}  // namespace kelmiro::answer_report
