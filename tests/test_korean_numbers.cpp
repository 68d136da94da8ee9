// Prices as a person says them: the number words, and money texts found in a sentence.
#include <gtest/gtest.h>

#include <string>

#include "text/korean_numbers.hpp"
#include "levels.hpp"

namespace kelmiro {
namespace {

TEST(KoreanNumbers, AmountsAsTheyAreSaid) {
    struct Case {
        long long value;
        const char* words;
    };
    const Case cases[] = {
        {0, "영"},
        {10, "십"},
        {100, "백"},
        {1'000, "천"},
        {1'200, "천이백"},
        {10'000, "만"},
        {12'345, "만 이천삼백사십오"},
        {99'990, "구만 구천구백구십"},
        // A one is said where it is not the first word of its place.
        {1, "일"},
        {11, "십일"},
        {101, "백일"},
        {1'010, "천십"},
        {20'000, "이만"},
        {110'000, "십일만"},
        {10'001, "만 일"},
        {1'000'000, "백만"},
        {100'000'000, "일억"},
        {100'010'000, "일억 만"},
        {-5, "마이너스 오"},
    };
    for (const Case& c : cases) EXPECT_EQ(korean_number_words(c.value), c.words) << c.value;
}

TEST(KoreanNumbers, MoneyWordsEndInWonAfterASpace) {
    EXPECT_EQ(korean_money_words(1'200), "천이백 원");
    EXPECT_EQ(korean_money_words(0), "영 원");
    // Every amount the game's own money texts can show reads back as the number's words.
    for (const long long value : {0LL, 7LL, 300LL, 4'500LL, 18'700LL, 50'000LL, 123'456'789LL})
        EXPECT_EQ(money_texts_in_words(money(value)), korean_money_words(value)) << value;
}

TEST(KoreanNumbers, MoneyTextsInsideASentence) {
    struct Case {
        const char* text;
        const char* spoken;
    };
    const Case cases[] = {
        {"사과 1,200원  우유 2,500원", "사과 천이백 원  우유 이천오백 원"},
        {"모두 3,700원 입니다. 5,000원을 냈다면 거스름돈은?", "모두 삼천칠백 원 입니다. 오천 원을 냈다면 거스름돈은?"},
        {"12,345원", "만 이천삼백사십오 원"},
        {"500원", "오백 원"},
        // Not money texts: no 원 after, or commas out of place; left as they are.
        {"3개 1,200", "3개 1,200"},
        {"12,34원", "12,34원"},
        {"1,2345원", "1,2345원"},
        {"1,200,원", "1,200,원"},
        {",500원", ",500원"},
        {"", ""},
        {"맞았습니다.", "맞았습니다."},
    };
    for (const Case& c : cases) EXPECT_EQ(money_texts_in_words(c.text), c.spoken) << c.text;
}

}  // namespace
}  // namespace kelmiro
