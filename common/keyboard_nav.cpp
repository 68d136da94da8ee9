// Arrow-key focus among rectangles by their centres, and the focus ring.
// Works on Rects and a Screen only.
#include "keyboard_nav.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace kelmiro {

namespace {

media::Point _rect_center(const media::Rect& rect) { return rect.center(); }

// Screen y grows downwards, so Up wants a negative dy. The comparisons are strict: a rectangle
// whose centre is level with the current one on the key's axis is no candidate.
bool _direction_matches(int dx, int dy, media::Key key) {
    switch (key) {
        case media::Key::Left: return dx < 0;
        case media::Key::Right: return dx > 0;
        case media::Key::Up: return dy < 0;
        case media::Key::Down: return dy > 0;
        default: return false;
    }
}

// Positive for any offset that _direction_matches accepted, so the smallest value is the nearest;
// Down falls to the default.
int _primary_delta(int dx, int dy, media::Key key) {
    switch (key) {
        case media::Key::Left: return -dx;
        case media::Key::Right: return dx;
        case media::Key::Up: return -dy;
        default: return dy;
    }
}

int _secondary_delta(int dx, int dy, media::Key key) {
    bool horizontal = key == media::Key::Left || key == media::Key::Right;
    return horizontal ? std::abs(dy) : std::abs(dx);
}

// Rounds towards negative infinity where plain division rounds towards zero: -3 over 2 gives -2,
// not -1. b must not be 0.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// The 0 returned for an empty list is not a valid index, so callers must check for emptiness
// before using it.
int move_rect_focus(const std::vector<media::Rect>& rects, std::optional<int> current_index, media::Key key) {
    if (rects.empty()) return 0;
    int count = static_cast<int>(rects.size());
    int current = current_index.value_or(0);
    if (current < 0 || current >= count) current = 0;
    bool arrow = key == media::Key::Left || key == media::Key::Right || key == media::Key::Up || key == media::Key::Down;
    assert(arrow && "move_rect_focus takes an arrow key");
    // With NDEBUG the assert above vanishes; another key then leaves the focus where it is.
    if (!arrow) return current;

    media::Point c = _rect_center(rects[current]);
    using Score = std::tuple<int, int, double, int>;
    std::optional<Score> best;
    for (int i = 0; i < count; ++i) {
        if (i == current) continue;
        media::Point p = _rect_center(rects[i]);
        int dx = p.x - c.x, dy = p.y - c.y;
        if (!_direction_matches(dx, dy, key)) continue;
        // Tuples compare from the left: distance along the key's axis decides, and sideways offset
        // only breaks ties. For Right, an offset of (10, 200) beats (12, 0). Equal scores fall to
        // the lower index.
        Score score{_primary_delta(dx, dy, key), _secondary_delta(dx, dy, key),
                    std::sqrt(double(dx) * dx + double(dy) * dy), i};
        if (!best || score < *best) best = score;
    }
    if (best) return std::get<3>(*best);

    // Nothing lies that way: stay on the outermost rectangle in that direction, nearest across it.
    bool horizontal = key == media::Key::Left || key == media::Key::Right;
    bool towards_low = key == media::Key::Left || key == media::Key::Up;
    auto along = [&](const media::Point& p) { return horizontal ? p.x : p.y; };
    auto across = [&](const media::Point& p) { return horizontal ? p.y : p.x; };
    // No centre lies further that way, so the extreme equals the current centre's own coordinate.
    int extreme = along(_rect_center(rects[0]));
    for (const media::Rect& r : rects) {
        int v = along(_rect_center(r));
        extreme = towards_low ? std::min(extreme, v) : std::max(extreme, v);
    }
    int chosen = -1, chosen_offset = 0;
    for (int i = 0; i < count; ++i) {
        media::Point p = _rect_center(rects[i]);
        if (along(p) != extreme) continue;
        int offset = std::abs(across(p) - across(c));
        // The current rectangle has offset 0, so focus stays put unless an earlier index shares
        // its exact centre.
        if (chosen < 0 || offset < chosen_offset) {
            chosen = i;
            chosen_offset = offset;
        }
    }
    return chosen;
}

void draw_rect_focus(media::Screen& screen, const media::Rect& rect, media::Color color, int padding, int width,
                     int radius) {
    media::Rect ring{rect.x - padding, rect.y - padding, rect.width + 2 * padding, rect.height + 2 * padding};
    // For a 100 by 20 rectangle with the default padding and radius, the ring is 112 by 32 and the
    // radius drops from 18 to 16.
    int r = std::max(8, std::min({radius, floor_div(ring.width, 2), floor_div(ring.height, 2)}));
    screen.stroke_rounded_rect(ring, color, r, width);
}

}  // namespace kelmiro
