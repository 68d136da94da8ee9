// Panels, buttons, word-wrapped text and grids for the play screens.
// Works on the project's Screen and Font only; the fonts keep what they measured and rendered.
#include "senior_helpers.hpp"

#include <algorithm>
#include <cassert>

#include "text/utf8.hpp"

namespace kelmiro {

// Draws straight onto the Screen it is given and keeps nothing between calls. A button is a panel
// with one rendered label on top; a text block is first broken by wrap_text, then drawn line by
// line. Grid cells are only computed, so the caller draws into them.
void draw_panel(media::Screen& screen, const media::Rect& rect, media::Color fill_color, media::Color border_color,
                int radius, int border_width) {
    // The fill goes first so that the border stays visible on top of it.
    screen.fill_rounded_rect(rect, fill_color, radius);
    screen.stroke_rounded_rect(rect, border_color, radius, border_width);
}

void draw_button(media::Screen& screen, const media::Rect& rect, std::string_view label, const media::Font& font,
                 media::Color fill_color, media::Color border_color, media::Color text_color) {
    draw_panel(screen, rect, fill_color, border_color, 18, 3);
    if (label.empty()) return;
    const auto text = font.render_shared(label, text_color);
    screen.blit_shared(text, rect.centerx() - text->width / 2, rect.centery() - text->height / 2);
}

std::vector<std::string> wrap_text(std::string_view text, const media::Font& font, int max_width) {
    std::vector<std::string_view> words = utf8::split_words(text);
    // Without this return, words.front() below would be called on an empty list.
    if (words.empty()) return {std::string()};
    std::vector<std::string> lines;
    std::string current(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string candidate = current + ' ' + std::string(words[i]);
        // A line exactly max_width wide still fits. A single word wider than that is never split
        // and overflows on its own line.
        if (font.size(candidate).width <= max_width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = std::string(words[i]);
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

void draw_wrapped_text(media::Screen& screen, std::string_view text, const media::Font& font, media::Color color,
                       const media::Rect& rect, int line_gap, std::string_view align) {
    std::vector<std::string> lines = wrap_text(text, font, rect.width);
    int step = font.line_size() + line_gap;
    // The gap lies only between lines: three lines of 30 with a gap of 8 make 3 * 38 - 8 = 106.
    int block_height = static_cast<int>(lines.size()) * step - line_gap;
    // A block taller than the rectangle starts at its top and runs past the bottom.
    int y = rect.y + std::max(0, (rect.height - block_height) / 2);
    bool left = align == "left";
    for (const std::string& line : lines) {
        if (!line.empty()) {
            const auto image = font.render_shared(line, color);
            screen.blit_shared(image, left ? rect.x : rect.centerx() - image->width / 2, y);
        }
        y += step;
    }
}

std::vector<media::Rect> get_grid_rects(const media::Rect& area_rect, int count, int columns,
                                        std::optional<int> item_height, int gap) {
    assert(columns >= 1 && "a grid needs at least one column");
    std::vector<media::Rect> rects;
    // Where NDEBUG removes the assert, this still prevents a division by zero.
    if (count <= 0 || columns < 1) return rects;
    // Rounds up: 7 items in 3 columns need (7 + 2) / 3 = 3 rows.
    int rows = std::max(1, (count + columns - 1) / columns);
    // Integer division truncates toward zero, also for an area too small for its gaps.
    int cell_width = (area_rect.width - gap * (columns - 1)) / columns;
    int cell_height = item_height ? *item_height : (area_rect.height - gap * (rows - 1)) / rows;
    rects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Cells fill row by row: in 3 columns, item 4 lands in row 1, column 1.
        int row = i / columns, column = i % columns;
        rects.push_back({area_rect.x + column * (cell_width + gap), area_rect.y + row * (cell_height + gap),
                         cell_width, cell_height});
    }
    return rects;
}

}  // namespace kelmiro
