// One-line JSON text. Numbers avoid std::to_chars for doubles (missing from the
// browser toolchain's library) and never depend on the C locale's decimal point; their
// digits come from json_digits (the C library's here, the browser's own in the browser).
#include "text/json_text.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "text/json_digits.hpp"
#include "text/utf8.hpp"

namespace kelmiro {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
    const char escape[6] = {'\\', 'u', HEX_DIGITS[(unit >> 12) & 0xfu], HEX_DIGITS[(unit >> 8) & 0xfu],
                            HEX_DIGITS[(unit >> 4) & 0xfu], HEX_DIGITS[unit & 0xfu]};
    out.append(escape, sizeof escape);
}

// Bytes from 0x80 up fail this test whether char is signed (they are negative) or unsigned (they
// are above 0x7e), so multi-byte characters always reach the decoder.
bool plain_ascii(char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

void append_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Keys, numbers in texts and CSS colours go out as they are, a run at a time.
        std::size_t run = pos;
        while (run < text.size() && plain_ascii(text[run])) ++run;
        if (run > pos) {
            out.append(text, pos, run - pos);
            pos = run;
            continue;
        }
        // A byte that starts no valid character goes out as U+FFFD, one for each such byte.
        const utf8::Decoded decoded = utf8::decode(text, pos);
        const char32_t cp = decoded.code_point;
        // The length is at least 1 even for an invalid byte, so the loop always moves on.
        pos += decoded.length;
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp <= 0x7e) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xffff) {
            append_u_escape(out, cp);
        } else {
            const char32_t offset = cp - 0x10000;
            append_u_escape(out, 0xd800 + (offset >> 10));
            append_u_escape(out, 0xdc00 + (offset & 0x3ffu));
        }
    }
    out += '"';
}

void append_number_text(std::string& out, double value);

// Every frame sends the same few fractions (the line heights); finding their digits
// takes a dozen rounds of printing and reading back, so the last few are kept.
void append_number(std::string& out, double value) {
    struct Known {
        std::uint64_t bits = 0;
        std::string text;
    };
    // Each thread has its own table, so no lock is needed.
    thread_local std::array<Known, 8> known;
    thread_local std::size_t next = 0;
    std::uint64_t bits;
    // The bits are compared, not the values: 0.0 equals -0.0 yet prints differently, and a NaN
    // never equals itself.
    std::memcpy(&bits, &value, sizeof bits);
    for (const Known& k : known) {
        // An empty text marks a slot not yet filled. Without that test a fresh slot, whose bits
        // are 0, would match 0.0 and add nothing.
        if (!k.text.empty() && k.bits == bits) {
            out += k.text;
            return;
        }
    }
    // Slots are refilled in turn, so the ninth different value replaces the first; a hit does not
    // change the order.
    Known& slot = known[next++ % known.size()];
    slot.bits = bits;
    // append_number_text only appends, so the slot's former text has to go first.
    slot.text.clear();
    append_number_text(slot.text, value);
    out += slot.text;
}

void append_number_text(std::string& out, double value) {
    // Tested before the sign, so that negative infinity gives null and not -null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The sign bit also catches negative zero, which comes out as -0.0. All that follows works on
    // the magnitude.
    if (std::signbit(value)) out += '-';
    if (value == 0.0) {
        out += "0.0";
        return;
    }
    // The digits have their point after the first one, scaled by the exponent: 1250 is "125" with
    // exponent 3.
    const auto [digits, exponent] = shortest_digits(std::fabs(value));
    const int count = static_cast<int>(digits.size());
    // From 0.0001 up to just below 1e16 the number is written out in full; outside that range it
    // takes an exponent.
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        char tail[16];
        // The sign is written apart, hence the absolute value. Two places are the minimum: 5 gives
        // 05, while 308 keeps its three digits.
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += tail;
    } else if (exponent < 0) {
        out += "0.";
        // 0.00125 is "125" with exponent -3, so two zeros go between the point and the digits.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // The number of digits before the point. 1250 has three digits for four places, so one
        // zero is added, then ".0"; 12.5 has three digits for two places and is cut into 12 and 5.
        const int whole = exponent + 1;
        if (count <= whole) {
            out += digits;
            out.append(static_cast<std::size_t>(whole - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(whole));
            out += '.';
            out.append(digits, static_cast<std::size_t>(whole));
        }
    }
}

// Calls itself for nested arrays and objects, so the stack grows with their depth. A finite double
// always gets a point or an exponent, which tells it from an integer when read back.
void append_value(std::string& out, const JsonValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, long long>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                append_number(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                append_string(out, v);
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out += ", ";
                    append_value(out, v[i]);
                }
                out += ']';
            } else {
                out += '{';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out += ", ";
                    // Keys are escaped like any other string, and a repeated key is written each
                    // time it occurs.
                    append_string(out, v[i].first);
                    out += ": ";
                    append_value(out, v[i].second);
                }
                out += '}';
            }
        },
        value.value);
}

}  // namespace

// Gathers the digits before the 'e' and skips the point: "1.25e-3" gives "125" and -3. A minus
// sign in front would be lost, which is why append_number_text passes the magnitude. Without an
// 'e' the exponent is 0.
std::pair<std::string, int> digits_of_exponent_text(const char* text) {
    std::string digits;
    const char* p = text;
    for (; *p != 'e' && *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    const int exponent = *p == 'e' ? static_cast<int>(std::strtol(p + 1, nullptr, 10)) : 0;
    return {digits, exponent};
}

std::string to_json_text(const JsonValue& value) {
    std::string out;
    // Only a starting size: a longer text still grows the string.
    out.reserve(2048);  // a question's whole state, without growing
    append_value(out, value);
    return out;
}

std::string json_string_text(std::string_view utf8) {
    std::string out;
    append_string(out, utf8);
    return out;
}

std::string json_number_text(double value) {
    std::string out;
    append_number(out, value);
    return out;
}

}  // namespace kelmiro
