// Panels, buttons, word-wrapped text and grids for the play screens.
// Works on the project's Screen and Font only; the fonts keep what they measured and rendered.
#include "senior_helpers.hpp"

#include <algorithm>
#include <cassert>

namespace kelmiro {

namespace {

// Unicode White_Space code points.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes one UTF-8 sequence at text[pos] and returns its length in bytes. A malformed
// or cut-off sequence counts as one byte of a word, so nothing reads past the end.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& out) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + len > text.size()) {
        out = 0xFFFD;
        return 1;
    }
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            out = 0xFFFD;
            return 1;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms would let a disguised blank split a word.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[len] || c > 0x10FFFF) {
        out = 0xFFFD;
        return 1;
    }
    out = c;
    return len;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0, word_start = std::string_view::npos;
    while (pos < text.size()) {
        char32_t c;
        std::size_t len = decode(text, pos, c);
        if (is_white_space(c)) {
            if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos += len;
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace

void draw_panel(media::Screen& screen, const media::Rect& rect, media::Color fill_color, media::Color border_color,
                int radius, int border_width) {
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
    std::vector<std::string_view> words = split_words(text);
    if (words.empty()) return {std::string()};
    std::vector<std::string> lines;
    std::string current(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string candidate = current + ' ' + std::string(words[i]);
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
    int block_height = static_cast<int>(lines.size()) * step - line_gap;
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
    if (count <= 0 || columns < 1) return rects;
    int rows = std::max(1, (count + columns - 1) / columns);
    // Integer division truncates toward zero, also for an area too small for its gaps.
    int cell_width = (area_rect.width - gap * (columns - 1)) / columns;
    int cell_height = item_height ? *item_height : (area_rect.height - gap * (rows - 1)) / rows;
    rects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int row = i / columns, column = i % columns;
        rects.push_back({area_rect.x + column * (cell_width + gap), area_rect.y + row * (cell_height + gap),
                         cell_width, cell_height});
    }
    return rects;
}

}  // namespace kelmiro
