// Reads the session file for the report with the logger's own rule for its rows
// (session_rows::parse_own_row), so that the report and the logger never disagree.
#include "session_report.hpp"

#include "json_text.hpp"

namespace kelmiro::session_report {

namespace {

// Index of each FIELDS counter in session_rows::COUNTERS.
std::size_t counter_index(std::string_view name) {
    for (std::size_t i = 0; i < session_rows::COUNTERS.size(); ++i) {
        if (session_rows::COUNTERS[i] == name) return i;
    }
    return session_rows::COUNTERS.size();
}

void take_line(std::string_view line, std::string_view game_key, Records& records) {
    if (line.empty() || line == session_rows::HEADER) return;
    if (auto row = session_rows::parse_own_row(line, game_key)) {
        records.rows.push_back(std::move(*row));
    } else {
        ++records.unreadable;
    }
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
    static const std::size_t levels = counter_index("levels_cleared");
    static const std::size_t correct = counter_index("correct_actions");
    static const std::size_t wrong = counter_index("wrong_actions");
    static const std::size_t score = counter_index("score");

    JsonArray fields;
    for (std::string_view name : FIELDS) fields.emplace_back(name);
    std::string out = "{\"fields\": " + to_json_text(JsonValue(std::move(fields))) + ", \"rows\": [";
    // Each row written straight out in the encoder's layout: years of daily rows would
    // otherwise pass through a tree of values first.
    out.reserve(out.size() + records.rows.size() * 90 + 64);
    bool first = true;
    for (const session_rows::Row& row : records.rows) {
        out += first ? "[" : ", [";
        first = false;
        const auto& c = row.counters;
        out += json_string_text(row.started_at);
        out += ", ";
        out += json_string_text(row.ended_at);
        out += ", ";
        out += json_string_text(row.status);
        for (const long long n : {row.duration_seconds, c[levels], c[correct], c[wrong], c[score]}) {
            out += ", ";
            out += std::to_string(n);
        }
        out += ']';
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
