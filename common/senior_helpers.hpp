// Large, plainly outlined shapes for older eyes: rounded panels, buttons with a
// centred label, word-wrapped text, and a grid of equal cells. Holds no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/font.hpp"
#include "media/geometry.hpp"
#include "media/screen.hpp"

namespace kelmiro {

void draw_panel(media::Screen& screen, const media::Rect& rect, media::Color fill_color, media::Color border_color,
                int radius = 20, int border_width = 2);

void draw_button(media::Screen& screen, const media::Rect& rect, std::string_view label, const media::Font& font,
                 media::Color fill_color, media::Color border_color, media::Color text_color);

// Greedy lines at every run of Unicode white space; at least one (possibly empty) line.
std::vector<std::string> wrap_text(std::string_view text, const media::Font& font, int max_width);

// align "left" puts every line at rect.x; any other value centres each line.
void draw_wrapped_text(media::Screen& screen, std::string_view text, const media::Font& font, media::Color color,
                       const media::Rect& rect, int line_gap = 8, std::string_view align = "center");

std::vector<media::Rect> get_grid_rects(const media::Rect& area_rect, int count, int columns,
                                        std::optional<int> item_height = std::nullopt, int gap = 16);

}  // namespace kelmiro
