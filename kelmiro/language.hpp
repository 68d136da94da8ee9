// The game's fixed texts: title, subtitle, the texts looked up by key and the guide
// text. Korean ("ko") is the only language. The other Korean texts live beside the code
// that owns them: shop items (constants), money and question wording (levels), summary
// lines and the default caption (choice_engine), the banner's platform line (entry), the
// page's dialogs and header fallbacks (web_dom_overlay), the host page's own texts
// (web/page_texts.cpp; web/index.html keeps those shown before its script runs, and
// web/manifest.webmanifest the installed page's name), the caregivers' report (report/),
// and the installers' names (packaging/*.desktop, the Windows package's CPack settings).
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
