/*
 * Keeps the game's wording in static tables and hands it out as views, so a lookup copies no text.
 * The manager's one piece of state is its language code, which no lookup reads.
 */
#include "language.hpp"

#include <algorithm>

namespace kelmiro {

// The size is also written in the header's declaration, so adding a text means changing both. A
// surplus entry does not compile, while a shortfall leaves blank entries at the end.
const std::array<TextEntry, 19> TRANSLATIONS{{
    {"press_space", "화면을 눌러 시작하세요"},
    {"controls", GAME_SUBTITLE},
    {"level", "단계"},
    {"question", "문항"},
    {"score", "점수"},
    {"study_hint", "연구 힌트"},
    {"paper_basis", "수 계산·작업기억 훈련 · 관련 연구를 참고했습니다"},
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
}};

// Every line ends with a line feed; line 7 continues the list item above it.
const std::string_view LICENSE_TEXT =
    "Kelmiro 안내\n"
    "\n"
    "연구 힌트\n"
    "- 수를 다루고 연속해서 빼는 계산은 주의력과 작업기억을 함께 쓰는 활동입니다.\n"
    "- 인지선별검사(CIST)에서도 주의력 영역에 계산 과제가 들어갑니다.\n"
    "- 추상적인 숫자보다 물건값과 거스름돈처럼 생활 장면으로 만들면 훨씬 이해하기 쉽고,\n"
    "  실제 장을 볼 때 바로 쓰입니다.\n"
    "\n"
    "조작 방법\n"
    "- 물건과 값이 나오고, 얼마를 냈는지 알려 줍니다.\n"
    "- 거스름돈이 얼마인지 아래 보기에서 골라 누르세요.\n"
    "- 급하지 않으니 천천히 더하고 빼 보세요.\n"
    "- 단계가 오르면 물건 수가 늘어 더해야 할 값이 많아집니다.\n"
    "\n"
    "\n"
    "이 게임은 인지 훈련을 돕는 도구이며, 치매를 진단하거나 치료하지 않습니다.\n"
    "특정 기관의 검사나 프로그램과는 관련이 없습니다.\n"
    "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.\n"
;

LanguageManager::LanguageManager() : current_language("ko") {}

std::string_view LanguageManager::get_text(std::string_view key) const {
    // A linear scan that takes the first match, so a second entry with the same key would never be
    // found. Matching is exact: "score" gives "점수", but "Score" comes back unchanged.
    const auto it = std::find_if(TRANSLATIONS.begin(), TRANSLATIONS.end(), [&](const TextEntry& e) { return e.key == key; });
    return it == TRANSLATIONS.end() ? key : it->text;
}

// Answers with a constant, so assigning to the public current_language does not change the result.
std::string LanguageManager::get_current_language() const { return "ko"; }

// With one language there is nothing to switch to: each call stores "ko" again and returns the
// same notice.
std::string LanguageManager::toggle_language() {
    current_language = "ko";
    return "한글 안내를 사용합니다.";
}

// This view and the two below refer to static text and outlive the manager.
std::string_view LanguageManager::get_title() const { return GAME_TITLE; }
std::string_view LanguageManager::get_subtitle() const { return GAME_SUBTITLE; }
std::string_view LanguageManager::get_license_text() const { return LICENSE_TEXT; }

}  // namespace kelmiro
