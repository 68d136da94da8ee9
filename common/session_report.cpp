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
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            take_line(bytes.substr(start), game_key, records);
            break;
        }
        take_line(bytes.substr(start, end - start), game_key, records);
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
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
    // One row at a time keeps a year's worth of rows from becoming one large tree.
    out.reserve(out.size() + records.rows.size() * 80 + 64);
    bool first = true;
    for (const session_rows::Row& row : records.rows) {
        if (!first) out += ", ";
        first = false;
        const auto& c = row.counters;
        out += to_json_text(JsonValue(JsonArray{row.started_at, row.ended_at, row.status, row.duration_seconds,
                                                c[levels], c[correct], c[wrong], c[score]}));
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
