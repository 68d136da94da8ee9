// Amounts as a Korean speaker says them aloud, for reading prices: 1200 is "천이백",
// "1,200원" becomes "천이백 원". Pure text, no platform.
//
// The rule, kept everywhere: Sino-Korean digits by groups of four (만, 억, 조), a space
// after each group word as Korean spelling writes large numbers ("만 이천삼백사십오"),
// no "일" before 십, 백, 천 or 만 ("천", "만", "십일만"; 억 and 조 keep it: "일억"),
// zero as "영", and a space before "원".
#pragma once

#include <string>
#include <string_view>

namespace kelmiro {

// The unit of a money text, after its digits: the game writes prices so (levels.cpp)
// and the reader finds them so.
inline constexpr std::string_view WON = "원";

// 0 → "영", 10 → "십", 12345 → "만 이천삼백사십오", -5 → "마이너스 오".
std::string korean_number_words(long long value);

// 1200 → "천이백 원".
std::string korean_money_words(long long value);

// The text with every money text in it ("5,200원": digits grouped by commas, then 원)
// turned into words ("오천이백 원"); everything else stays as it is. Digits that are not
// grouped as a money text is (such as "12,34원") are left alone.
std::string money_texts_in_words(std::string_view text);

}  // namespace kelmiro
