// Build-time tool: writes the texts of the host page as a script. The game's own texts
// (window.KELMIRO_TEXTS), so that the page's menu and its copy of the guide text never
// drift from the game, and the page's own texts (window.KELMIRO_PAGE_TEXTS), which the
// game never shows.
// Usage: page_texts OUTPUT.js
#include <cstdio>
#include <string>
#include <string_view>

#include "text/json_text.hpp"
#include "language.hpp"
#include "household/player_session.hpp"

namespace {

struct PageText {
    std::string_view key;
    std::string_view text;
};

// The players' text under `key`, under the same key for the page.
consteval PageText players_text(std::string_view key) { return {key, kelmiro::players::player_text(key)}; }

// The page's buttons, its question before leaving a level and its messages, by key.
// index.html names the key of each of its elements; "{file}" stands for a file's name.
// The loading line, the no-script note and the hint to turn the device stay written in
// index.html: they show before any script has run.
constexpr PageText PAGE_TEXTS[] = {
    {"canvasLabel", "게임 화면"},
    {"start", "게임 시작"},
    {"report", "기록 보기"},
    {"download", "기록 내려받기 (CSV)"},
    {"downloadAnswers", "답한 기록 내려받기 (CSV)"},
    {"noRecords", "아직 저장된 기록이 없습니다."},
    {"downloaded", "{file} 파일을 내려받았습니다."},
    // Shown beside the download once the browser refuses to store the rows.
    {"storeRefused", "이 기기에 기록을 저장하지 못했습니다. 기록을 지키려면 \"기록 내려받기\"를 눌러 주세요."},
    {"leave", "그만하기"},
    {"leaveQuestion", "이 단계를 그만할까요?"},
    {"leaveExplained", "처음 화면으로 돌아가고, 지금까지 한 것은 기록에 남습니다."},
    {"stay", "계속하기"},
    {"loadFailed", "게임을 불러오지 못했습니다. 잠시 뒤 다시 시도해 주세요."},
    {"loadFailedOffline", "인터넷에 연결되지 않아 게임을 불러오지 못했습니다. 연결을 확인한 뒤 다시 시도해 주세요."},
    {"retry", "다시 시도"},
    // Players who share the device: the chooser, the corner of the start screen, the
    // settings dialog and its name dialogs. "{name}" stands for a player's name. What the
    // desktop's screens show too is the players' model's (player_session.hpp); a refused
    // change brings its own sentence from there.
    players_text("whoPlays"),
    players_text("newPlayer"),
    players_text("guest"),
    players_text("playerName"),
    players_text("changePlayer"),
    players_text("settings"),
    players_text("players"),
    {"noPlayers", "아직 등록한 사용자가 없습니다."},
    players_text("rename"),
    players_text("remove"),
    players_text("removeQuestion"),
    {"nameLabel", "이름"},
    players_text("nameHelp"),
    {"save", "저장"},
    players_text("cancel"),
    {"close", "닫기"},
    {"downloadAll", "모든 사용자 기록 내려받기 (ZIP)"},
    {"centreZip", "기관으로 보낼 파일 만들기"},
    // Reading aloud: the page's button and its note where the device has no Korean voice.
    {"readAgain", "다시 듣기"},
    {"readingUnavailable", "이 기기에는 한국어 음성이 없어 읽어 주기를 쓸 수 없습니다."},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_texts OUTPUT.js\n");
        return 2;
    }
    const kelmiro::LanguageManager language;
    kelmiro::JsonObject keys;
    for (const kelmiro::TextEntry& entry : kelmiro::TRANSLATIONS)
        keys.emplace_back(std::string(entry.key), std::string(entry.text));
    const kelmiro::JsonObject texts{
        {"title", language.get_title()},
        {"subtitle", language.get_subtitle()},
        {"keys", keys},
        {"licenseText", language.get_license_text()},
    };
    kelmiro::JsonObject page;
    for (const PageText& entry : PAGE_TEXTS) page.emplace_back(std::string(entry.key), std::string(entry.text));
    const std::string script = "// Generated from the game's texts at build time; do not edit.\n"
                               "window.KELMIRO_TEXTS = " +
                               kelmiro::to_json_text(texts) + ";\n" + "window.KELMIRO_PAGE_TEXTS = " +
                               kelmiro::to_json_text(page) + ";\n";

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), out) == script.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
