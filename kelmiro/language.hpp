// The game's fixed texts: title, subtitle, the texts looked up by key (TRANSLATIONS) and
// the guide text. Korean ("ko") is the only language. Every other Korean text has one
// home, a table or a constant beside the code that owns it:
// - the game: shop items (constants.hpp), question wording (levels.cpp), the money unit
//   and the number words read aloud (common/text/korean_numbers), summary lines and the
//   default caption (choice_engine), the banner's platform line (entry.cpp);
// - the desktop's screens: the players' texts, shared with the page (PLAYER_TEXTS,
//   common/household/player_session.hpp), the players' store's refusals and notes
//   (common/household/player_store) and a typed name's refusals and default
//   (common/household/player_list.cpp), what a player hears (SENSE_SETTINGS,
//   common/household/sense_settings.hpp, with its section's heading in
//   senses/sense_rows.hpp), the buttons more than one screen has (CONTROL_TEXTS,
//   widgets/screen_controls.hpp), the settings screen's own (widgets/settings_screen.hpp)
//   and the players' screens' own (players/player_screens);
// - the browser page: the overlay's dialogs and header fallbacks (OVERLAY_TEXTS,
//   web_dom_overlay.cpp), the page's own texts (PAGE_TEXTS, web/page_texts.cpp,
//   which writes them with this file's and the players' texts into texts.js), the lines
//   web/index.html shows before its script runs, and the installed page's name
//   (web/manifest.webmanifest);
// - the caregivers' report (report/): the program's usage and messages
//   (report_program.cpp, report_main_windows.cpp), its page (report_template.html) and
//   its scripts (report_page.js, report_view.js, report_rules.js);
// - the installers: packaging/*.desktop, the Windows package's CPack settings
//   (packaging/CMakeLists.txt) and the manual pages (packaging/man/).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kelmiro {

inline constexpr std::string_view GAME_TITLE = "Kelmiro";
inline constexpr std::string_view GAME_SUBTITLE = "물건값을 더하고 거스름돈이 얼마인지 골라 보세요.";

struct TextEntry {
    std::string_view key;
    std::string_view text;
};

extern const std::array<TextEntry, 19> TRANSLATIONS;
extern const std::string_view LICENSE_TEXT;

class LanguageManager {
public:
    LanguageManager();

    // The key's text; a key without a text yields the key itself.
    // The result views static text or the argument, so it lives as long as the key does.
    std::string_view get_text(std::string_view key) const;
    std::string get_current_language() const;
    std::string toggle_language();
    std::string_view get_title() const;
    std::string_view get_subtitle() const;
    std::string_view get_license_text() const;

    std::string current_language;
};

}  // namespace kelmiro
