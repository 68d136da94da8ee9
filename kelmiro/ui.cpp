// The renderer of the menu, header bar, feedback box, summaries and guide screen.
// Portable: draws on a media::Screen with media::Fonts; every vertical step comes from
// the fonts' line sizes so that larger fonts never make the elements overlap.
#include "ui.hpp"

#include <algorithm>

#include "constants.hpp"
#include "platform_utils.hpp"
#include "text/utf8.hpp"

namespace kelmiro {

namespace {

// Fills rows greedily, word by word. A line that fits is kept as written, inner spaces included; a
// wrapped one is rebuilt with single spaces between its words.
void append_line_rows(std::vector<std::string>& rows, std::string_view line, const media::Font& font, int max_width) {
    const auto words = utf8::split_words(line);
    if (words.empty()) {
        rows.emplace_back();
        return;
    }
    if (font.size(line).width <= max_width) {
        rows.emplace_back(line);
        return;
    }
    // Rows that continue a "-" item are indented by two spaces, which count towards the row's
    // width since they are part of the measured text.
    const std::string continuation = words.front().front() == '-' ? "  " : "";
    std::string current(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string candidate = current + " " + std::string(words[i]);
        // Measured with the next word already joined on. A word is never split, so one wider than
        // max_width gets a row to itself.
        if (font.size(candidate).width > max_width) {
            rows.push_back(std::move(current));
            current = continuation + std::string(words[i]);
        } else {
            current = std::move(candidate);
        }
    }
    rows.push_back(std::move(current));
}

}  // namespace

// Members are initialised in the order the class declares them: the fonts come before the line
// sizes read from them, and backend_ comes last, so the fonts are loaded through the parameter.
// The screen, language manager and backend are held by reference and must outlive the renderer.
UIRenderer::UIRenderer(media::Screen& screen, const LanguageManager& language_manager, media::Backend& backend)
    : screen(screen),
      lang(language_manager),
      font_large(load_ui_font(backend, FONT_SIZE_LARGE)),
      font_medium(load_ui_font(backend, FONT_SIZE_MEDIUM)),
      font_small(load_ui_font(backend, FONT_SIZE_SMALL)),
      large_line(font_large->line_size()),
      medium_line(font_medium->line_size()),
      small_line(font_small->line_size()),
      backend_(backend) {}

media::Rect UIRenderer::_center_text(const media::Font& font, std::string_view text, int center_y,
                                     media::Color color) {
    const auto image = font.render_shared(text, color);
    const media::Rect rect{SCREEN_WIDTH / 2 - image->width / 2, center_y - image->height / 2, image->width,
                           image->height};
    screen.blit_shared(image, rect.x, rect.y);
    return rect;
}

// Two chains, each position built on the one before: title and subtitle down from the top, the
// rest up from the bottom edge. With line sizes 60, 40 and 30 and a height of 800, gap is 15, the
// title is centred at 120 and the subtitle at 185; from below, press_i is at 745, controls at 700,
// press_space at 650 and paper_basis at 585.
MenuLayout menu_layout(int large_line, int medium_line, int small_line, int screen_height) {
    MenuLayout m;
    m.gap = std::max(14, small_line / 2);
    m.title_y = 90 + large_line / 2;
    m.subtitle_y = m.title_y + large_line / 2 + m.gap + medium_line / 2;
    m.press_i_y = screen_height - 40 - small_line / 2;
    m.controls_y = m.press_i_y - (small_line + m.gap);
    m.press_space_y = m.controls_y - (small_line / 2 + m.gap + medium_line / 2);
    m.paper_basis_y = m.press_space_y - (medium_line / 2 + 2 * m.gap + small_line / 2);
    return m;
}

void UIRenderer::draw_menu() {
    const MenuLayout m = menu_layout(large_line, medium_line, small_line, SCREEN_HEIGHT);
    _center_text(*font_large, lang.get_title(), m.title_y, COLORS::BLACK);
    _center_text(*font_medium, lang.get_subtitle(), m.subtitle_y, COLORS::DARK_GRAY);

    const std::string_view basis = lang.get_text("paper_basis");
    // A text that is empty or equal to its own key counts as absent, and the panel is left out.
    if (!basis.empty() && basis != "paper_basis") {
        // The panel goes under the text, so measure first and draw the text last.
        const auto image = font_small->render_shared(basis, COLORS::HEADER);
        const media::Rect text_rect =
            media::Rect::centered_at(SCREEN_WIDTH / 2, m.paper_basis_y, image->width, image->height);
        const media::Rect panel{text_rect.x - 24, text_rect.y - 13, text_rect.width + 48, text_rect.height + 26};
        screen.fill_rounded_rect(panel, COLORS::WHITE, 16);
        screen.stroke_rounded_rect(panel, COLORS::PANEL_BORDER, 16, 2);
        screen.blit_shared(image, text_rect.x, text_rect.y);
    }

    _center_text(*font_medium, lang.get_text("press_space"), m.press_space_y, COLORS::BLACK);
    _center_text(*font_small, lang.get_text("controls"), m.controls_y, COLORS::DARK_GRAY);
    _center_text(*font_small, lang.get_text("press_i"), m.press_i_y, COLORS::DARK_GRAY);
}

void UIRenderer::draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                              const std::optional<std::vector<std::string>>& right_lines) {
    const int line_step = small_line + 6;
    const int right_count = right_lines ? static_cast<int>(right_lines->size()) : 0;
    const int rows = std::max({static_cast<int>(left_lines.size()), right_count, 1});
    // The taller of two needs: the medium centre line, or the small rows with 13 px above and
    // below. With small 30 and medium 40, one row gives max(74, 62) = 74 and two rows give max(74,
    // 98) = 98.
    const int bar_height = std::max(medium_line + 34, line_step * rows + 26);
    const media::Rect bar{20, 16, SCREEN_WIDTH - 40, bar_height};
    screen.fill_rounded_rect(bar, COLORS::WHITE, 18);
    screen.stroke_rounded_rect(bar, COLORS::PANEL_BORDER, 18, 2);

    for (std::size_t i = 0; i < left_lines.size(); ++i) {
        screen.blit_shared(font_small->render_shared(left_lines[i], COLORS::BLACK), 44,
                           29 + static_cast<int>(i) * line_step);
    }
    if (right_lines) {
        for (std::size_t i = 0; i < right_lines->size(); ++i) {
            const auto image = font_small->render_shared((*right_lines)[i], COLORS::BLACK);
            // Right-aligned: each row ends 44 px from the screen's edge, mirroring the left
            // column's start.
            screen.blit_shared(image, SCREEN_WIDTH - 44 - image->width, 29 + static_cast<int>(i) * line_step);
        }
    }
    if (center_line && !center_line->empty()) {
        auto image = font_medium->render_shared(*center_line, COLORS::HEADER);
        // The medium font is kept only while at least 210 px stay free on either side for the
        // columns; a longer text falls back to the small font.
        if (image->width > SCREEN_WIDTH - 420) image = font_small->render_shared(*center_line, COLORS::HEADER);
        const media::Rect rect =
            media::Rect::centered_at(SCREEN_WIDTH / 2, 16 + bar_height / 2, image->width, image->height);
        screen.blit_shared(image, rect.x, rect.y);
    }
}

void UIRenderer::draw_feedback(const std::string& text, media::Color color) {
    const auto image = font_medium->render_shared(text, color);
    const media::Rect text_rect = media::Rect::centered_at(SCREEN_WIDTH / 2, SCREEN_HEIGHT - medium_line / 2 - 24,
                                                           image->width, image->height);
    // The box is sized from the rendered text, 20 px wider on each side and 12 px taller above and
    // below, so it grows with the sentence.
    const media::Rect box{text_rect.x - 20, text_rect.y - 12, text_rect.width + 40, text_rect.height + 24};
    screen.fill_rounded_rect(box, COLORS::WHITE, 14);
    screen.stroke_rounded_rect(box, color, 14, 3);
    screen.blit_shared(image, text_rect.x, text_rect.y);
}

void UIRenderer::_draw_overlay_summary(std::string_view title, media::Color title_color,
                                       const std::vector<std::string>& summary_lines, std::string_view footer_key) {
    // Fades what is already drawn, so it must come before the summary's own texts.
    screen.blend_white(222);
    const int step = medium_line + 12;
    const int count = static_cast<int>(summary_lines.size());
    // Title and lines are centred as one block; the footer is not counted and hangs below it. With
    // large 60, medium 40 and three lines, the block is 60 + 20 + 156 = 236, so the title's centre
    // lies 88 px above the middle of the screen and the first line's 18 px above it.
    const int block_height = large_line + 20 + step * count;
    const int title_y = SCREEN_HEIGHT / 2 - block_height / 2 + large_line / 2;
    _center_text(*font_large, title, title_y, title_color);
    const int first_y = title_y + large_line / 2 + 20 + medium_line / 2;
    for (int i = 0; i < count; ++i) _center_text(*font_medium, summary_lines[i], first_y + i * step, COLORS::BLACK);
    _center_text(*font_small, lang.get_text(footer_key), first_y + count * step + small_line, COLORS::DARK_GRAY);
}

void UIRenderer::draw_level_complete(const std::vector<std::string>& summary_lines, bool is_last_level) {
    _draw_overlay_summary(lang.get_text("complete"), COLORS::SUCCESS, summary_lines,
                          is_last_level ? "press_space" : "next_level");
}

void UIRenderer::draw_game_complete(const std::vector<std::string>& summary_lines) {
    _draw_overlay_summary(lang.get_text("all_complete"), COLORS::SUCCESS, summary_lines, "menu");
}

std::vector<std::string> UIRenderer::_wrap_guide_text(std::string_view text, const media::Font& font, int max_width) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    // "a\n\nb" gives "a", a blank row and "b"; a line break at the very end adds no row, and an
    // empty text gives none.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        append_line_rows(rows, text.substr(start, end - start), font, max_width);
        start = end + 1;
    }
    return rows;
}

std::vector<std::string> UIRenderer::_license_rows() const { return _kept_license_rows(); }

const std::vector<std::string>& UIRenderer::_kept_license_rows() const {
    const std::string_view text = lang.get_license_text();
    // Compared by content against an owned copy, not by address. The optional tells "not wrapped
    // yet" from a text that wraps to no rows.
    if (!license_rows_ || license_source_ != text) {
        // The 96 px are the two margins of 48 that draw_license leaves beside the rows.
        license_rows_ = _wrap_guide_text(text, *font_small, SCREEN_WIDTH - 96);
        license_source_ = std::string(text);
    }
    return *license_rows_;
}

const media::Font& UIRenderer::font_at(int size) {
    // The lookup inserts an empty pointer for a new size, filled just below. Each font has its own
    // allocation, so references handed out earlier stay valid as sizes are added.
    std::unique_ptr<media::Font>& font = sized_fonts_[size];
    if (!font) font = load_ui_font(backend_, size);
    return *font;
}

void UIRenderer::draw_license(int scroll_offset) {
    const media::Rect title =
        _center_text(*font_large, lang.get_text("license_title"), 30 + large_line / 2, COLORS::BLACK);
    const int row_step = small_line + 6;
    const int top = title.bottom() + 20;
    // The lowest top edge a row may have: its line then ends 4 px above the line of the hint at
    // the bottom.
    const int bottom_limit = SCREEN_HEIGHT - 2 * small_line - 20;

    // The offset counts rows, not pixels. With a small line of 30 the step is 36, so an offset of
    // 2 starts 72 px above top and the third row lands exactly on it.
    int y = top - scroll_offset * row_step;
    for (const std::string& row : _kept_license_rows()) {
        // Rows are drawn whole or not at all, so none runs into the title or the hint.
        if (top <= y && y <= bottom_limit)
            screen.blit_shared(font_small->render_shared(row.empty() ? " " : row, COLORS::BLACK), 48, y);
        // Skipped rows advance y too, which keeps the visible ones in their places.
        y += row_step;
    }
    _center_text(*font_small, lang.get_text("press_esc"), SCREEN_HEIGHT - small_line / 2 - 16, COLORS::DARK_GRAY);
}

}  // namespace kelmiro
