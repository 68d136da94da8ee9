// Reads the session file for the report with the logger's own rule for its rows
// (session_rows::own_row_fields), so that the report and the logger never disagree.
#include "sessions/session_report.hpp"

#include <utility>

#include "sessions/report_lines.hpp"
#include "text/json_text.hpp"

namespace kelmiro::session_report {

namespace {

using session_rows::COLUMNS;
using session_rows::Fields;
using session_rows::Kind;
using report_lines::for_each_line;
using report_lines::number_value;
using report_lines::packed_time_value;

// The report writes a time packed, a number as it is, and a text as its index in
// "statuses": the one text that the view shows is the session's status.
static_assert(
    [] {
        std::size_t texts = 0;
        for (const std::size_t column : FIELD_COLUMNS) {
            if (COLUMNS[column].kind == Kind::key) return false;
            if (COLUMNS[column].kind == Kind::text && (++texts > 1 || COLUMNS[column].name != "status")) return false;
        }
        return true;
    }(),
    "the report carries no text column but the status");

bool is_passed_over(std::string_view line) { return line.empty() || line == session_rows::HEADER; }

// The JSON's columns, one text per field, each row's value appended as it is read: the
// values are already in the form the logger wrote (checked by own_row_fields), so a
// number is copied as it stands and nothing is converted twice.
// A file holds two or three statuses: a look along the list beats any map.
std::size_t status_index(std::vector<std::string>& statuses, std::string_view text) {
    for (std::size_t i = 0; i < statuses.size(); ++i)
        if (statuses[i] == text) return i;
    statuses.emplace_back(text);
    return statuses.size() - 1;
}

class ColumnWriter {
public:
    explicit ColumnWriter(std::size_t size_hint) {
        for (std::size_t field = 0; field < FIELD_COLUMNS.size(); ++field) {
            const Kind kind = COLUMNS[FIELD_COLUMNS[field]].kind;
            columns_[field].reserve(size_hint / 48 * (kind == Kind::time ? 15 : kind == Kind::text ? 2 : 5) + 16);
        }
    }

    void add(const Fields& fields) {
        for (std::size_t field = 0; field < FIELD_COLUMNS.size(); ++field) {
            const std::size_t column = FIELD_COLUMNS[field];
            std::string& out = columns_[field];
            if (rows_) out += ',';
            const std::string_view value = fields[column];
            switch (COLUMNS[column].kind) {
                case Kind::time: report_lines::append_packed_time(out, value); break;
                case Kind::key:
                case Kind::text: out += std::to_string(status_index(statuses_, value)); break;
                case Kind::integer:
                case Kind::counter: out.append(value); break;
            }
        }
        ++rows_;
    }

    std::string finish(std::size_t unreadable, std::string_view now) {
        JsonArray names;
        for (std::string_view name : FIELDS) names.emplace_back(name);
        std::string out = "{\"fields\": " + to_json_text(JsonValue(std::move(names))) + ", \"columns\": [";
        std::size_t size = out.size() + 128;
        for (const std::string& column : columns_) size += column.size() + 4;
        out.reserve(size);
        for (std::size_t field = 0; field < columns_.size(); ++field) {
            out += field ? ", [" : "[";
            out += columns_[field];
            out += ']';
        }
        out += "], \"statuses\": [";
        for (std::size_t i = 0; i < statuses_.size(); ++i) {
            if (i) out += ", ";
            out += json_string_text(statuses_[i]);
        }
        out += "], \"unreadable\": ";
        out += std::to_string(unreadable);
        out += ", \"now\": ";
        out += now.empty() ? std::string("null") : json_string_text(now);
        out += '}';
        return out;
    }

private:
    std::array<std::string, FIELD_COLUMNS.size()> columns_;
    std::vector<std::string> statuses_;
    std::size_t rows_ = 0;
};

}  // namespace

Records read_records(std::string_view bytes, std::string_view game_key) {
    Records records;
    for_each_line(bytes, [&](std::string_view line) {
        if (is_passed_over(line)) return;
        if (auto row = session_rows::parse_own_row(line, game_key)) {
            records.rows.push_back(std::move(*row));
        } else {
            ++records.unreadable;
        }
    });
    return records;
}

std::string records_json(const Records& records, std::string_view now) {
    ColumnWriter writer(records.rows.size() * 48);
    for (const session_rows::Row& row : records.rows) {
        // A Row's numbers written back as the logger writes them, so both paths share one writer.
        std::array<std::string, COLUMNS.size()> numbers;
        Fields fields;
        for (std::size_t column = 0; column < COLUMNS.size(); ++column) {
            if (const auto member = COLUMNS[column].text) {
                fields[column] = row.*member;
            } else {
                numbers[column] = std::to_string(session_rows::number_of(row, column));
                fields[column] = numbers[column];
            }
        }
        writer.add(fields);
    }
    return writer.finish(records.unreadable, now);
}

std::string file_records_json(std::string_view bytes, std::string_view game_key, std::string_view now) {
    ColumnWriter writer(bytes.size());
    std::size_t unreadable = 0;
    for_each_line(bytes, [&](std::string_view line) {
        if (is_passed_over(line)) return;
        if (const auto fields = session_rows::own_row_fields(line, game_key)) {
            writer.add(*fields);
        } else {
            ++unreadable;
        }
    });
    return writer.finish(unreadable, now);
}

NumberColumns file_number_columns(std::string_view bytes, std::string_view game_key) {
    NumberColumns records;
    for (auto& column : records.columns) column.reserve(bytes.size() / 48 + 1);
    add_number_columns(records, bytes, game_key);
    return records;
}

void add_number_columns(NumberColumns& records, std::string_view bytes, std::string_view game_key) {
    for_each_line(bytes, [&](std::string_view line) {
        if (is_passed_over(line)) return;
        const auto fields = session_rows::own_row_fields(line, game_key);
        if (!fields) {
            ++records.unreadable;
            return;
        }
        for (std::size_t field = 0; field < FIELD_COLUMNS.size(); ++field) {
            const std::size_t column = FIELD_COLUMNS[field];
            const std::string_view value = (*fields)[column];
            double number = 0;
            switch (COLUMNS[column].kind) {
                case Kind::time: number = packed_time_value(value); break;
                case Kind::key:
                case Kind::text: number = static_cast<double>(status_index(records.statuses, value)); break;
                case Kind::integer:
                case Kind::counter: number = number_value(value); break;
            }
            records.columns[field].push_back(number);
        }
    });
}

std::string script_safe(std::string_view json) {
    // Copied a run at a time between the '<'s: the data of a large file is tens of megabytes.
    std::string out;
    out.reserve(json.size());
    std::size_t at = 0;
    for (std::size_t lt = json.find('<'); lt != std::string_view::npos; lt = json.find('<', at)) {
        out.append(json, at, lt - at);
        out += "\\u003c";
        at = lt + 1;
    }
    out.append(json, at);
    return out;
}

}  // namespace kelmiro::session_report
