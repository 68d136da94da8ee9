// The game's fixed Korean texts: every key byte for byte, the guide text, the fallback
// of an unknown key, and the single language.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "language.hpp"

namespace kelmiro {
namespace {

// Pins the game's fixed wording against a second copy written out here, so a changed text has to
// be changed in both places. The key rows are compared by position with TRANSLATIONS and again
// through get_text, while the guide text is cut up by lines_of and compared line by line. The
// remaining tests cover lookups that find nothing, the title and subtitle, and the public field
// current_language, which toggle_language sets back to Korean.
struct KeyText {
    std::string_view key, text;
};

// Written out here on purpose: the table the game must hold, in its order.
constexpr KeyText EXPECTED_TRANSLATIONS[] = {
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", "물건값을 더하고 거스름돈이 얼마인지 골라 보세요."},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", "수 계산\u00B7작업기억 훈련 \u00B7 관련 연구를 참고했습니다"},
    {"pick_answer", "거스름돈을 골라 주세요."},
    {"study_now", "잠시 살펴보세요."},
    {"study_continue", "화면을 누르거나 스페이스를 누르세요."},
    {"correct", "맞았습니다."},
    {"wrong", "합계를 다시 더해 보세요."},
    {"complete", "단계를 마쳤습니다."},
    {"all_complete", "모든 단계를 마쳤습니다."},
    {"next_level", "화면을 누르면 다음 단계로 갑니다."},
    {"menu", "화면을 누르면 처음 화면으로 돌아갑니다."},
    {"press_i", "I: 게임 안내"},
    {"license_title", "게임 안내"},
    {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
};

constexpr std::string_view EXPECTED_LICENSE_LINES[] = {
    "Kelmiro 안내",
    "",
    "연구 힌트",
    "- 수를 다루고 연속해서 빼는 계산은 주의력과 작업기억을 함께 쓰는 활동입니다.",
    "- 인지선별검사(CIST)에서도 주의력 영역에 계산 과제가 들어갑니다.",
    "- 추상적인 숫자보다 물건값과 거스름돈처럼 생활 장면으로 만들면 훨씬 이해하기 쉽고,",
    "  실제 장을 볼 때 바로 쓰입니다.",
    "",
    "조작 방법",
    "- 물건과 값이 나오고, 얼마를 냈는지 알려 줍니다.",
    "- 거스름돈이 얼마인지 아래 보기에서 골라 누르세요.",
    "- 급하지 않으니 천천히 더하고 빼 보세요.",
    "- 단계가 오르면 물건 수가 늘어 더해야 할 값이 많아집니다.",
    "",
    "",
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.",
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.",
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.",
};

// Splits at line feeds; a final line feed ends the last line and starts none.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a line feed, end is npos and substr takes the whole rest, so an unfinished last
        // line is still returned. The views point into the caller's text, which must outlive them.
        lines.push_back(text.substr(0, end));
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
        // text again and the loop would never end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

TEST(Translations, EveryKeyInOrderByteForByte) {
    // A fatal check, because the loop uses the size of one table to index the other.
    ASSERT_EQ(TRANSLATIONS.size(), std::size(EXPECTED_TRANSLATIONS));
    const LanguageManager language;
    for (std::size_t i = 0; i < TRANSLATIONS.size(); ++i) {
        const KeyText& want = EXPECTED_TRANSLATIONS[i];
        EXPECT_EQ(TRANSLATIONS[i].key, want.key) << "row " << i;
        EXPECT_EQ(TRANSLATIONS[i].text, want.text) << "row " << i;
        EXPECT_EQ(language.get_text(want.key), want.text) << want.key;
    }
}

TEST(Translations, ResearchBasisUsesMiddleDots) {
    // U+00B7 is C2 B7 in UTF-8; a look-alike (U+2027, U+30FB, '.') would slip past the eye.
    const std::string_view text = LanguageManager().get_text("paper_basis");
    // Twelve bytes are three Hangul syllables of 3 bytes each, one space and the 2-byte dot.
    EXPECT_EQ(text.substr(0, 12), "수 계산\xC2\xB7");
    EXPECT_NE(text.find(" \xC2\xB7 "), std::string_view::npos);
}

TEST(Translations, UnknownKeyYieldsTheKeyItself) {
    const LanguageManager language;
    EXPECT_EQ(language.get_text("pairs_found"), "pairs_found");
    EXPECT_EQ(language.get_text(""), "");
    // Keys match whole and case-sensitively.
    EXPECT_EQ(language.get_text("Level"), "Level");
    EXPECT_EQ(language.get_text("level "), "level ");
    // "press" is the start of several real keys, so a prefix match would be caught here.
    EXPECT_EQ(language.get_text("press"), "press");
}

TEST(Translations, ControlsLineIsTheSubtitle) {
    const LanguageManager language;
    EXPECT_EQ(language.get_text("controls"), language.get_subtitle());
    EXPECT_EQ(language.get_subtitle(), "물건값을 더하고 거스름돈이 얼마인지 골라 보세요.");
    EXPECT_EQ(language.get_title(), "Kelmiro");
    EXPECT_EQ(GAME_TITLE, "Kelmiro");
    EXPECT_EQ(GAME_SUBTITLE, language.get_subtitle());
}

TEST(LicenseText, EighteenLinesFourEmptyEachEndedByALineFeed) {
    // The manager is a temporary that is gone after this statement, so the text must not live
    // inside it.
    const std::string_view text = LanguageManager().get_license_text();
    // Fatal, since back() on an empty view is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text, LICENSE_TEXT);

    const std::vector<std::string_view> lines = lines_of(text);
    ASSERT_EQ(lines.size(), std::size(EXPECTED_LICENSE_LINES));
    std::vector<std::size_t> empty_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], EXPECTED_LICENSE_LINES[i]) << "line " << i + 1;
        // Line numbers count from 1, so index 1 is recorded as 2, matching the list checked below.
        if (lines[i].empty()) empty_lines.push_back(i + 1);
        if (!lines[i].empty()) {
            EXPECT_NE(lines[i].back(), ' ') << "trailing space on line " << i + 1;
        }
    }
    EXPECT_EQ(empty_lines, (std::vector<std::size_t>{2, 8, 14, 15}));
    // 0xEC is the first byte of the Hangul syllable that follows, so a third space or a tab would
    // fail.
    EXPECT_EQ(lines[6].substr(0, 3), "  \xEC") << "line 7 continues the item above with two spaces";
}

TEST(Language, OnlyKoreanBeforeAndAfterToggling) {
    LanguageManager language;
    EXPECT_EQ(language.current_language, "ko");
    EXPECT_EQ(language.get_current_language(), "ko");
    EXPECT_EQ(language.toggle_language(), "한글 안내를 사용합니다.");
    EXPECT_EQ(language.current_language, "ko");
    EXPECT_EQ(language.get_current_language(), "ko");

    language.current_language = "en";  // nothing but Korean exists, whatever the field says
    EXPECT_EQ(language.get_current_language(), "ko");
    EXPECT_EQ(language.toggle_language(), "한글 안내를 사용합니다.");
    // The toggle overwrote the "en" set above; it does not merely report Korean.
    EXPECT_EQ(language.current_language, "ko");
}

}  // namespace
}  // namespace kelmiro
