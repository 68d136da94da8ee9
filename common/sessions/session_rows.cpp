// Building a session row, and telling this logger's rows and torn pieces of them from
// anything else; see session_rows.hpp. Pure functions on text: no files, no SDL.
#include "sessions/session_rows.hpp"

#include <algorithm>
#include <charconv>
#include <span>

namespace kelmiro::session_rows {
namespace {

constexpr std::string_view NEEDS_QUOTES = ",\"\r\n";
constexpr std::string_view TIME_PATTERN = "dddd-dd-ddTdd:dd:dd";  // d: a digit
constexpr std::size_t LONGEST_INTEGER = 20;                       // "-9223372036854775808"

std::string key_field(std::string_view game_key) {
    std::string field;
    append_field(field, game_key);
    field += ',';
    return field;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain loop: find_first_of asks memchr about every byte, which a reader of many rows
// pays for in the browser.
bool is_bare(std::string_view value) {
    for (const char c : value)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return false;
    return true;
}

int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// `text` could begin a time as the logger writes it.
bool starts_time(std::string_view text) {
    if (text.size() > TIME_PATTERN.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (TIME_PATTERN[i] == 'd' ? !is_digit(text[i]) : text[i] != TIME_PATTERN[i]) return false;
    }
    return true;
}

bool is_time(std::string_view text) {
    if (text.size() != TIME_PATTERN.size()) return false;
    // The pattern's places checked directly: the general walk of starts_time was a good part
    // of reading a large file.
    const char* t = text.data();
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!is_digit(t[at])) return false;
    const int month = two_digits(text, 5), day = two_digits(text, 8);
    // 60: the leap second that a local clock may show.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && two_digits(text, 11) <= 23 &&
           two_digits(text, 14) <= 59 && two_digits(text, 17) <= 60;
}

// `text` could begin a number as std::to_string writes it: no plus, no leading zero, no "-0".
bool starts_integer(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (text.size() > LONGEST_INTEGER) return false;
    for (const char c : digits)
        if (!is_digit(c)) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    return !(text.size() == 2 && text == "-0");
}

std::optional<long long> integer(std::string_view text) {
    if (text.empty() || text == "-" || !starts_integer(text)) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The columns after the game key, which the parser matches as the row's first bytes.
constexpr std::size_t FIRST_AFTER_KEY = 1;
constexpr std::size_t FIELDS_AFTER_KEY = COLUMNS.size() - FIRST_AFTER_KEY;

constexpr std::array<Kind, FIELDS_AFTER_KEY> KINDS_AFTER_KEY = [] {
    std::array<Kind, FIELDS_AFTER_KEY> kinds{};
    for (std::size_t i = 0; i < FIELDS_AFTER_KEY; ++i) kinds[i] = COLUMNS[FIRST_AFTER_KEY + i].kind;
    return kinds;
}();

}  // namespace

void append_field(std::string& row, std::string_view value) {
    if (value.find_first_of(NEEDS_QUOTES) == std::string_view::npos) {
        row += value;
        return;
    }
    row += '"';
    for (const char c : value) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// The complete field `text` is one the logger writes at this place.
bool is_field(Kind kind, std::string_view text) {
    switch (kind) {
        case Kind::key:
        case Kind::text: return is_bare(text);
        case Kind::time: return is_time(text);
        case Kind::integer:
        case Kind::counter:
            // Only a number of 19 digits or more can lie outside long long.
            if (text.size() < 19) return !text.empty() && text != "-" && starts_integer(text);
            return integer(text).has_value();
    }
    return false;
}

bool starts_field(Kind kind, std::string_view text) {
    switch (kind) {
        case Kind::key:
        case Kind::text: return is_bare(text);
        case Kind::time: return starts_time(text);
        case Kind::integer:
        case Kind::counter: return starts_integer(text);
    }
    return false;
}

std::size_t widest(Kind kind, std::size_t longest_text) {
    switch (kind) {
        // A text of n bytes takes at most 2n + 2 when every byte is a quote.
        case Kind::key:
        case Kind::text: return 2 * longest_text + 2;
        case Kind::time: return TIME_PATTERN.size();
        case Kind::integer:
        case Kind::counter: return LONGEST_INTEGER;
    }
    return 0;
}

bool starts_fields(std::string_view text, std::span<const Kind> kinds) {
    std::size_t column = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        if (column == kinds.size()) return false;
        if (comma == std::string_view::npos) return starts_field(kinds[column], text);
        if (!is_field(kinds[column], text.substr(0, comma))) return false;
        text.remove_prefix(comma + 1);
        ++column;
    }
}

std::string format_row(const Row& row) {
    std::string text;
    text.reserve(160);
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        if (i) text += ',';
        if (const auto member = COLUMNS[i].text) {
            append_field(text, row.*member);
        } else {
            text += std::to_string(number_of(row, i));
        }
    }
    text += LINE_END;
    return text;
}

std::size_t longest_row(std::string_view game_key, std::size_t longest_value) {
    // The key field brings its comma; then the others, a comma between each two.
    std::size_t row = key_field(game_key).size() + (FIELDS_AFTER_KEY - 1) + LINE_END.size();
    for (std::size_t i = FIRST_AFTER_KEY; i < COLUMNS.size(); ++i) row += widest(COLUMNS[i].kind, longest_value);
    return std::max(row, HEADER.size() + LINE_END.size());
}

std::optional<Fields> own_row_fields(std::string_view line, std::string_view game_key) {
    // The game key is bare in practice; only a key that needs quotes pays for its field.
    std::string quoted;
    std::string_view key = game_key;
    if (!is_bare(game_key)) {
        quoted = key_field(game_key);
        quoted.pop_back();
        key = quoted;
    }
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ',') return std::nullopt;
    Fields fields;
    fields[0] = game_key;
    // One walk along the line, a field at a time (a search per field cost a call each).
    const char* at = line.data() + key.size() + 1;
    const char* const end = line.data() + line.size();
    for (std::size_t column = FIRST_AFTER_KEY; column < COLUMNS.size(); ++column) {
        const char* const start = at;
        while (at != end && *at != ',') ++at;
        const bool last = column + 1 == COLUMNS.size();
        if (last != (at == end)) return std::nullopt;
        const std::string_view value(start, static_cast<std::size_t>(at - start));
        if (!is_field(COLUMNS[column].kind, value)) return std::nullopt;
        fields[column] = value;
        if (!last) ++at;
    }
    return fields;
}

std::optional<Row> parse_own_row(std::string_view line, std::string_view game_key) {
    const auto fields = own_row_fields(line, game_key);
    if (!fields) return std::nullopt;
    Row row;
    for (std::size_t column = 0; column < COLUMNS.size(); ++column) {
        if (const auto member = COLUMNS[column].text) {
            row.*member = std::string((*fields)[column]);
        } else {
            number_of(row, column) = *integer((*fields)[column]);
        }
    }
    return row;
}

bool is_own_prefix(std::string_view tail, std::string_view game_key) {
    if (tail.empty() || tail.find_first_of("\r\n") != std::string_view::npos) return false;
    if (HEADER.substr(0, tail.size()) == tail) return true;

    const std::string key = key_field(game_key);
    if (tail.size() <= key.size()) return std::string_view(key).substr(0, tail.size()) == tail;
    if (tail.substr(0, key.size()) != key) return false;
    return starts_fields(tail.substr(key.size()), KINDS_AFTER_KEY);
}

}  // namespace kelmiro::session_rows
