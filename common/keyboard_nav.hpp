// Moves a keyboard focus among any rectangles with the arrow keys (nearest in the
// key's direction) and draws the focus ring. Holds no state.
#pragma once

#include <optional>
#include <vector>

#include "media/events.hpp"
#include "media/geometry.hpp"
#include "media/screen.hpp"

namespace kelmiro {

// key: one of Left, Right, Up, Down. An absent or out-of-range current_index counts as 0.
int move_rect_focus(const std::vector<media::Rect>& rects, std::optional<int> current_index, media::Key key);

void draw_rect_focus(media::Screen& screen, const media::Rect& rect, media::Color color, int padding = 6,
                     int width = 4, int radius = 18);

}  // namespace kelmiro
