#include "text/korean_numbers.hpp"

#include <array>
#include <limits>
#include <optional>

namespace kelmiro {

namespace {

constexpr std::array<std::string_view, 10> DIGITS = {"영", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};
// The places inside a group of four, from the highest.
constexpr std::array<std::string_view, 4> PLACES = {"천", "백", "십", ""};
// The group words, from the lowest group up.
constexpr std::array<std::string_view, 5> GROUPS = {"", "만", "억", "조", "경"};

// 0 < group < 10000, e.g. 2345 → "이천삼백사십오".
std::string group_words(int group) {
    std::string words;
    int divisor = 1000;
    for (const std::string_view place : PLACES) {
        const int digit = group / divisor % 10;
        divisor /= 10;
        if (digit == 0) continue;
        // Nobody says "일천" or "일십": a one before a place word is left out.
        if (digit != 1 || place.empty()) words += DIGITS[digit];
        words += place;
    }
    return words;
}

// Digits of a money text: "5,200" → 5200, "500" → 500; nothing for commas out of place.
std::optional<long long> grouped_amount(std::string_view digits) {
    long long value = 0;
    std::size_t run = 0;
    bool grouped = false;
    for (const char c : digits) {
        if (c == ',') {
            // The first group holds one to three digits, every later one three.
            if (run == 0 || run > 3 || (grouped && run != 3)) return std::nullopt;
            grouped = true;
            run = 0;
            continue;
        }
        // Eighteen digits stay inside a long long.
        if (value > 99'999'999'999'999'999LL / 10) return std::nullopt;
        value = value * 10 + (c - '0');
        ++run;
    }
    if (run == 0 || (grouped && run != 3)) return std::nullopt;
    return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string korean_number_words(long long value) {
    if (value == 0) return std::string(DIGITS[0]);
    if (value < 0) {
        // The lowest long long has no positive counterpart; no price comes near it.
        if (value == std::numeric_limits<long long>::min()) value += 1;
        return "마이너스 " + korean_number_words(-value);
    }
    std::string words;
    unsigned long long rest = static_cast<unsigned long long>(value);
    for (std::size_t g = 0; rest > 0; ++g, rest /= 10000) {
        const int group = static_cast<int>(rest % 10000);
        if (group == 0) continue;
        std::string part = group == 1 && g == 1 ? std::string() : group_words(group);
        part += GROUPS[g];
        if (!words.empty()) part += ' ';
        words.insert(0, part);
    }
    return words;
}

std::string korean_money_words(long long value) { return korean_number_words(value) + " " + std::string(WON); }

std::string money_texts_in_words(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A money text starts with a digit that follows no digit or comma.
        if (!is_digit(text[i]) || (i > 0 && (is_digit(text[i - 1]) || text[i - 1] == ','))) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && (is_digit(text[end]) || text[end] == ',')) ++end;
        const std::string_view digits = text.substr(i, end - i);
        const auto amount = grouped_amount(digits);
        if (amount && text.substr(end, WON.size()) == WON) {
            out += korean_money_words(*amount);
            i = end + WON.size();
        } else {
            out += digits;
            i = end;
        }
    }
    return out;
}

}  // namespace kelmiro
