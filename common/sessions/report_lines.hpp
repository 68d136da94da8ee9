// What both report readers (the session file's and the answers file's) do alike: split a
// file into lines, and write a time of the file as the packed number the view reads (as
// JSON text, or as a number for the browser's reader).
// Plain C++: no files.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace kelmiro::report_lines {

// Calls `take(line)` for every line of `bytes`, split at CR LF, LF or a lone CR. memchr
// finds each line's end far faster than a look at every byte; the next LF is kept until it
// is passed, so a file of lone CRs is not searched to its end for every line.
template <typename Take>
void for_each_line(std::string_view bytes, Take&& take) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* start = begin;
    const char* next_lf = nullptr;
    while (start < end) {
        if (next_lf < start) {
            next_lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
            if (!next_lf) next_lf = end;
        }
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(next_lf - start)));
        const char* stop = cr ? cr : next_lf;
        if (stop == end) {
            take(std::string_view(start, static_cast<std::size_t>(end - start)));
            return;
        }
        take(std::string_view(start, static_cast<std::size_t>(stop - start)));
        start = stop + 1;
        if (*stop == '\r' && start < end && *start == '\n') ++start;
    }
}

// YYYY-MM-DDTHH:MM:SS (already checked) as the number YYYYMMDDHHMMSS: half the bytes, no
// string for the view to make, and the same order as the text. A year below 1000 would
// lead with a zero, which JSON does not allow in a number.
inline void append_packed_time(std::string& out, std::string_view text) {
    constexpr std::size_t DIGITS[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    bool leading = true;
    for (const std::size_t at : DIGITS) {
        if (leading && text[at] == '0') continue;
        leading = false;
        out += text[at];
    }
    if (leading) out += '0';
}

// The digits of YYYY-MM-DDTHH:MM:SS (already checked) as the number YYYYMMDDHHMMSS, for
// a reader that hands the view numbers rather than JSON.
inline double packed_time_value(std::string_view text) {
    constexpr std::size_t DIGITS[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    double value = 0;
    for (const std::size_t at : DIGITS) value = value * 10 + (text[at] - '0');
    return value;
}

// A number as the logger writes it (already checked), read without a second check.
inline double number_value(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    double value = 0;
    for (std::size_t i = negative; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace kelmiro::report_lines
