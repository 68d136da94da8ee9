// Reads the session file for the report with the logger's own rule for its rows
// (session_rows::parse_own_row), so that the report and the logger never disagree.
#include "session_report.hpp"

#include <unordered_map>

#include "json_text.hpp"

namespace kelmiro::session_report {

namespace {

using session_rows::COLUMNS;
using session_rows::Kind;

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

void take_line(std::string_view line, std::string_view game_key, Records& records) {
    if (line.empty() || line == session_rows::HEADER) return;
    if (auto row = session_rows::parse_own_row(line, game_key)) {
        records.rows.push_back(std::move(*row));
    } else {
        ++records.unreadable;
    }
}

// YYYY-MM-DDTHH:MM:SS (the reader took only that form) as the number YYYYMMDDHHMMSS: half
// the bytes, no string for the view to make, and the same order as the text.
std::string packed_time(std::string_view text) {
    std::string digits;
    digits.reserve(14);
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

}  // namespace

Records read_records(std::string_view bytes, std::string_view game_key) {
    Records records;
    // A plain scan: find_first_of asks memchr about every byte.
    const std::size_t size = bytes.size();
    std::size_t lines = 1;
    for (const char c : bytes) lines += c == '\n' || c == '\r';
    records.rows.reserve(lines);
    std::size_t start = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const char c = bytes[at];
        if (c != '\r' && c != '\n') continue;
        take_line(bytes.substr(start, at - start), game_key, records);
        if (c == '\r' && at + 1 < size && bytes[at + 1] == '\n') ++at;
        start = at + 1;
    }
    if (start < size) take_line(bytes.substr(start), game_key, records);
    return records;
}

std::string records_json(const Records& records, std::string_view now) {
    JsonArray fields;
    for (std::string_view name : FIELDS) fields.emplace_back(name);
    // One array per field, written straight out: a tree of values, or an array per row,
    // costs the view's JSON.parse far more than the numbers themselves.
    std::vector<std::string_view> statuses;
    std::unordered_map<std::string_view, std::size_t> status_index;
    std::string out = "{\"fields\": " + to_json_text(JsonValue(std::move(fields))) + ", \"columns\": [";
    out.reserve(out.size() + records.rows.size() * 56 + 128);
    const auto column = [&](bool first_column, auto&& value) {
        out += first_column ? "[" : ", [";
        bool first = true;
        for (const session_rows::Row& row : records.rows) {
            if (!first) out += ',';
            first = false;
            value(row);
        }
        out += ']';
    };
    for (std::size_t field = 0; field < FIELD_COLUMNS.size(); ++field) {
        const std::size_t at = FIELD_COLUMNS[field];
        const auto member = COLUMNS[at].text;
        switch (COLUMNS[at].kind) {
            case Kind::time:
                column(field == 0, [&](const session_rows::Row& row) { out += packed_time(row.*member); });
                break;
            case Kind::key:
            case Kind::text:
                column(field == 0, [&](const session_rows::Row& row) {
                    const std::string& text = row.*member;
                    const auto [index, added] = status_index.try_emplace(text, statuses.size());
                    if (added) statuses.push_back(text);
                    out += std::to_string(index->second);
                });
                break;
            case Kind::integer:
            case Kind::counter:
                column(field == 0,
                       [&](const session_rows::Row& row) { out += std::to_string(session_rows::number_of(row, at)); });
                break;
        }
    }
    out += "], \"statuses\": [";
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (i) out += ", ";
        out += json_string_text(statuses[i]);
    }
    out += "], \"unreadable\": ";
    out += std::to_string(records.unreadable);
    out += ", \"now\": ";
    out += now.empty() ? std::string("null") : json_string_text(now);
    out += '}';
    return out;
}

std::string script_safe(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kelmiro::session_report
