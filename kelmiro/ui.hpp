// The renderer of everything that is not the question itself: menu, header bar,
// feedback box, level and game summaries, and the scrollable guide screen.
// Vertical positions come from the fonts' line sizes; centring uses SCREEN_WIDTH div 2.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language.hpp"
#include "media/backend.hpp"
#include "media/font.hpp"
#include "media/screen.hpp"

namespace kelmiro {

// Centre lines of the start menu's items, from the three line sizes and the screen height.
struct MenuLayout {
    int gap = 0;
    int title_y = 0, subtitle_y = 0;                                   // from the top
    int press_i_y = 0, controls_y = 0, press_space_y = 0, paper_basis_y = 0;  // from the bottom up
};
MenuLayout menu_layout(int large_line, int medium_line, int small_line, int screen_height);

class UIRenderer {
public:
    UIRenderer(media::Screen& screen, const LanguageManager& language_manager, media::Backend& backend);
    virtual ~UIRenderer() = default;

    media::Rect _center_text(const media::Font& font, std::string_view text, int center_y, media::Color color);

    // The browser build replaces these with recording versions (a subclass); the desktop draws.
    virtual void draw_menu();
    virtual void draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                              const std::optional<std::vector<std::string>>& right_lines);
    virtual void draw_feedback(const std::string& text, media::Color color);
    virtual void draw_level_complete(const std::vector<std::string>& summary_lines, bool is_last_level);
    virtual void draw_game_complete(const std::vector<std::string>& summary_lines);
    virtual void draw_license(int scroll_offset = 0);

    void _draw_overlay_summary(std::string_view title, media::Color title_color,
                               const std::vector<std::string>& summary_lines, std::string_view footer_key);

    // The guide's rows as drawn: blank rows, fitting lines kept, long lines wrapped.
    std::vector<std::string> _license_rows() const;
    // The same rules for any text, font and row width.
    static std::vector<std::string> _wrap_guide_text(std::string_view text, const media::Font& font, int max_width);

    // The game's font at any pixel size, opened on first use and kept.
    const media::Font& font_at(int size);

    media::Screen& screen;
    const LanguageManager& lang;
    std::unique_ptr<media::Font> font_large;
    std::unique_ptr<media::Font> font_medium;
    std::unique_ptr<media::Font> font_small;
    int large_line = 0;
    int medium_line = 0;
    int small_line = 0;

private:
    // The guide's rows, wrapped again only when its text changes.
    const std::vector<std::string>& _kept_license_rows() const;

    media::Backend& backend_;
    mutable std::optional<std::vector<std::string>> license_rows_;
    mutable std::string license_source_;
    std::map<int, std::unique_ptr<media::Font>> sized_fonts_;
};

}  // namespace kelmiro
