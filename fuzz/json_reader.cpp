/*
 * Parses one JSON text by recursive descent and, separately, works out the UTF-8 text that
 * arbitrary bytes should turn into. Each read_json call builds a new Reader, whose run refuses
 * bytes outside printable ASCII before parse_value descends into arrays, objects, strings and
 * numbers. The parse methods share the cursor pos_, which only moves forward, and signal failure
 * by returning false once a message is in error_, which run then hands back. expected_text shares
 * no state with the reader and steps through its input with well_formed_length.
 */
#include "json_reader.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "text/utf8.hpp"

namespace kelmiro::fuzz {

namespace {

// Good for one run: nothing sets pos_ or error_ back, so a second run would start where the first
// one stopped.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    ReadResult run() {
        ReadResult result;
        // This sweep must come before parsing. It keeps a NUL byte out of the text, so the '\0'
        // from peek can only mean the end, and it lets parse_string copy plain characters without
        // checking them.
        for (std::size_t i = 0; i < text_.size(); ++i) {
            const auto c = static_cast<unsigned char>(text_[i]);
            if (c < 0x20 || c > 0x7e) return fail("a byte outside printable ASCII", i);
        }
        JsonValue value;
        // The innermost failure has already filled error_, and the callers above it only pass
        // false upwards, so the offset is that of the first problem.
        if (!parse_value(value, 0)) return error_;
        // The literals are matched as prefixes: for "nullx" parse_value succeeds with pos_ at 4,
        // and the leftover character is refused here.
        if (pos_ != text_.size()) return fail("text after the value", pos_);
        result.value = std::move(value);
        return result;
    }

private:
    // The offset is a parameter because the sweep in run reports its own index while pos_ is still
    // 0.
    ReadResult fail(std::string what, std::size_t at) {
        error_.value.reset();
        error_.error = what + " at offset " + std::to_string(at);
        return error_;
    }
    bool failed(std::string what) {
        fail(std::move(what), pos_);
        return false;
    }
    bool take(std::string_view s) {
        // substr shortens the piece near the end of the text, so a cut-off token simply compares
        // unequal. It would throw if pos_ were past the end, so no step may move the cursor beyond
        // text_.size().
        if (text_.substr(pos_, s.size()) != s) return false;
        pos_ += s.size();
        return true;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool parse_value(JsonValue& out, int depth) {
        // The outermost value has depth 0, so a value inside 200 arrays is still read and one
        // inside 201 is refused. The limit bounds the recursion and with it the stack.
        if (depth > 200) return failed("nesting too deep");
        const char c = peek();
        if (take("null")) return out = nullptr, true;
        if (take("true")) return out = true, true;
        if (take("false")) return out = false, true;
        if (c == '"') {
            std::string s;
            if (!parse_string(s)) return false;
            out = std::move(s);
            return true;
        }
        if (c == '[') return parse_array(out, depth);
        if (c == '{') return parse_object(out, depth);
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return failed("no value");
    }

    bool parse_array(JsonValue& out, int depth) {
        ++pos_;
        JsonArray items;
        // The empty array is settled before the loop, because after a separator an item must
        // follow: "[1, ]" fails in parse_value with "no value".
        if (!take("]")) {
            for (;;) {
                JsonValue item;
                if (!parse_value(item, depth + 1)) return false;
                items.push_back(std::move(item));
                if (take("]")) break;
                if (!take(", ")) return failed("items not separated by a comma and one space");
            }
        }
        out = std::move(items);
        return true;
    }

    bool parse_object(JsonValue& out, int depth) {
        ++pos_;
        JsonObject members;
        if (!take("}")) {
            for (;;) {
                std::string key;
                if (peek() != '"') return failed("no key");
                if (!parse_string(key)) return false;
                if (!take(": ")) return failed("a key not followed by a colon and one space");
                JsonValue value;
                if (!parse_value(value, depth + 1)) return false;
                // Members are appended in text order with no look at earlier keys, so a repeated
                // key is not an error here.
                members.emplace_back(std::move(key), std::move(value));
                if (take("}")) break;
                if (!take(", ")) return failed("members not separated by a comma and one space");
            }
        }
        out = std::move(members);
        return true;
    }

    bool hex4(unsigned& unit) {
        // Checked before any digit is read. On failure pos_ stays on the first digit, and only a
        // full group of four moves it.
        if (pos_ + 4 > text_.size()) return failed("a short \\u escape");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_ + i];
            // The encoder writes lowercase digits only.
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (d < 0) return failed("a \\u escape that is not four lowercase hexadecimal digits");
            // For 00e9 the unit goes 0, 0, 14, then 14 * 16 + 9 = 233.
            unit = unit * 16 + static_cast<unsigned>(d);
        }
        pos_ += 4;
        return true;
    }

    bool parse_string(std::string& out) {
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) return failed("an unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return failed("a lone backslash");
            const char e = text_[pos_++];
            // Inside this switch, continue goes on to the next character of the string, while the
            // break for 'u' drops to the code point handling below.
            switch (e) {
                case '"': out += '"'; continue;
                case '\\': out += '\\'; continue;
                case 'n': out += '\n'; continue;
                case 'r': out += '\r'; continue;
                case 't': out += '\t'; continue;
                case 'b': out += '\b'; continue;
                case 'f': out += '\f'; continue;
                case 'u': break;
                default: return failed(std::string("the escape \\") + e);
            }
            unsigned unit = 0;
            if (!hex4(unit)) return false;
            // Escapes must be the only way: a \u for a printable ASCII character or for one
            // of the short escapes means the encoder chose the wrong form.
            if ((unit >= 0x20 && unit <= 0x7e) || unit == '\n' || unit == '\r' || unit == '\t' || unit == '\b' ||
                unit == '\f')
                return failed("a \\u escape where the text has a shorter form");
            char32_t cp = unit;
            if (unit >= 0xdc00 && unit <= 0xdfff) return failed("a lone low surrogate");
            if (unit >= 0xd800 && unit <= 0xdbff) {
                if (!take("\\u")) return failed("a high surrogate without its low half");
                unsigned low = 0;
                if (!hex4(low)) return false;
                if (low < 0xdc00 || low > 0xdfff) return failed("a high surrogate without its low half");
                cp = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            }
            utf8::append(out, cp);
        }
    }

    bool parse_number(JsonValue& out) {
        const std::size_t start = pos_;
        take("-");
        // A leading zero ends the integer part, so in "01" the 1 is left over and the caller
        // refuses it.
        if (take("0")) {
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return failed("a number without digits");
        }
        bool fraction = false;
        if (take(".")) {
            fraction = true;
            if (!(peek() >= '0' && peek() <= '9')) return failed("a fraction without digits");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            fraction = true;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return failed("an exponent without digits");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        // The copy supplies the terminating NUL that strtod and strtoll need and a string_view
        // lacks.
        const std::string number(text_.substr(start, pos_ - start));
        // The spelling decides the type: "1e2" becomes a double, "100" an integer.
        if (fraction) {
            out = std::strtod(number.c_str(), nullptr);
            return true;
        }
        // strtoll clamps an overflow to the nearest limit, which is also a valid value, so only
        // errno tells them apart. It must be cleared first because success leaves it unchanged.
        errno = 0;
        const long long value = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE) return failed("an integer out of range");
        out = value;
        return true;
    }

    // Not owned: the characters must stay alive until run returns.
    std::string_view text_;
    std::size_t pos_ = 0;
    ReadResult error_;
};

// Length of the well-formed UTF-8 sequence at s[pos] (Unicode's table 3-7), or 0.
std::size_t well_formed_length(std::string_view s, std::size_t pos) {
    // Past the end this gives 0x100, which lies in none of the ranges below, so a sequence cut off
    // by the end of the input counts as malformed.
    auto at = [&](std::size_t i) { return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0x100u; };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned b0 = at(0);
    if (b0 <= 0x7f) return 1;
    if (in(b0, 0xc2, 0xdf)) return in(at(1), 0x80, 0xbf) ? 2 : 0;
    // The narrowed second byte shuts out overlong forms here and after 0xf0, surrogates after
    // 0xed, and values above U+10FFFF after 0xf4.
    if (b0 == 0xe0) return in(at(1), 0xa0, 0xbf) && in(at(2), 0x80, 0xbf) ? 3 : 0;
    if (in(b0, 0xe1, 0xec) || in(b0, 0xee, 0xef)) return in(at(1), 0x80, 0xbf) && in(at(2), 0x80, 0xbf) ? 3 : 0;
    if (b0 == 0xed) return in(at(1), 0x80, 0x9f) && in(at(2), 0x80, 0xbf) ? 3 : 0;
    if (b0 == 0xf0) return in(at(1), 0x90, 0xbf) && in(at(2), 0x80, 0xbf) && in(at(3), 0x80, 0xbf) ? 4 : 0;
    if (in(b0, 0xf1, 0xf3)) return in(at(1), 0x80, 0xbf) && in(at(2), 0x80, 0xbf) && in(at(3), 0x80, 0xbf) ? 4 : 0;
    if (b0 == 0xf4) return in(at(1), 0x80, 0x8f) && in(at(2), 0x80, 0xbf) && in(at(3), 0x80, 0xbf) ? 4 : 0;
    return 0;
}

}  // namespace

ReadResult read_json(std::string_view text) { return Reader(text).run(); }

std::string expected_text(std::string_view bytes) {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = well_formed_length(bytes, pos);
        // Only one byte is skipped, so the bytes after it are tried afresh. For e2 82 41 both e2
        // and 82 give a replacement character, and 41 is kept.
        if (length == 0) {
            out += "\xef\xbf\xbd";
            ++pos;
        } else {
            out.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

}  // namespace kelmiro::fuzz
