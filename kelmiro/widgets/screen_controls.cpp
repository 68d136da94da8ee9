// Focus, presses and drawing of the players' layer's buttons; see screen_controls.hpp.
#include "widgets/screen_controls.hpp"

#include "constants.hpp"
#include "keyboard_nav.hpp"
#include "senior_helpers.hpp"

namespace kelmiro {

// Clearing the focus first means an empty list, or one holding only inert labels, ends with no
// focus rather than a stale index.
void Controls::focus_first() {
    focus_.reset();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].inert) {
            focus_ = static_cast<int>(i);
            return;
        }
}

bool Controls::key(media::Key key) {
    using media::Key;
    if (key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down) {
        // The two lists run in parallel: rects[i] belongs to items_[places[i]]. With an inert
        // label at 0 and buttons at 1 and 2, places is {1, 2}, so a focus_ of 2 becomes current 1.
        std::vector<media::Rect> rects;
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].inert) {
                rects.push_back(items_[i].rect);
                places.push_back(i);
            }
        if (rects.empty()) return false;
        if (!focus_) {
            focus_first();
            return true;
        }
        // Stays empty when focus_, kept across a rebuild, now names an inert label or an index
        // past the end; the row pass is then skipped.
        std::optional<int> current;
        for (std::size_t i = 0; i < places.size(); ++i)
            if (static_cast<int>(places[i]) == *focus_) current = static_cast<int>(i);
        // Along a row (or a column) first: the nearest button on the arrow's side that
        // shares the focused one's line, so that Right walks a row of names to its end
        // before a lower row's button, nearer by its centre, takes the focus.
        if (current) {
            const media::Rect& from = rects[static_cast<std::size_t>(*current)];
            const bool horizontal = key == Key::Left || key == Key::Right;
            std::vector<media::Rect> line;
            std::vector<std::size_t> line_places;
            for (std::size_t i = 0; i < rects.size(); ++i) {
                const media::Rect& r = rects[i];
                // The comparisons are strict, so boxes that only touch do not share a line: one
                // ending at y 50 and one starting at y 50 count as separate rows.
                const bool shares = horizontal ? r.y < from.bottom() && from.y < r.bottom()
                                               : r.x < from.right() && from.x < r.right();
                if (shares) {
                    // From here current indexes line, not rects. If rects 1 and 2 form the row and
                    // 2 is focused, it becomes 1. The new value never exceeds i, so no later i can
                    // match it again.
                    if (static_cast<int>(i) == *current) current = static_cast<int>(line.size());
                    line.push_back(r);
                    line_places.push_back(places[i]);
                }
            }
            const int next = move_rect_focus(line, current, key);
            if (next != *current) {
                focus_ = static_cast<int>(line_places[static_cast<std::size_t>(next)]);
                return true;
            }
            // The row gave no move, so current must be turned back into an index into rects before
            // the search over all buttons.
            for (std::size_t i = 0; i < places.size(); ++i)
                if (static_cast<int>(places[i]) == *focus_) current = static_cast<int>(i);
        }
        focus_ = static_cast<int>(places[move_rect_focus(rects, current, key)]);
        return true;
    }
    // The bound check matters because a rebuild may leave fewer items than the kept focus index.
    if ((key == Key::Space || key == Key::Return) && focus_ && *focus_ < static_cast<int>(items_.size())) {
        run(static_cast<std::size_t>(*focus_));
        return true;
    }
    return false;
}

// Where buttons overlap, the one added first wins. The loop must end after run, since the action
// may have replaced items_.
bool Controls::press(media::Point point) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].inert && items_[i].rect.collidepoint(point.x, point.y)) {
            run(i);
            return true;
        }
    return false;
}

// Does no range check of its own; both callers pass an index already known to be inside items_.
void Controls::run(std::size_t index) {
    // The action may rebuild the controls, so it runs from a copy.
    const std::function<void()> act = items_[index].act;
    if (act) act();
}

void Controls::draw(media::Screen& screen, const media::Font& font) const {
    for (const Control& control : items_) {
        const media::Font& label_font = control.font ? *control.font : font;
        if (control.inert) {
            draw_wrapped_text(screen, control.label, label_font, COLORS::BLACK, control.rect, 4, "left");
            continue;
        }
        draw_button(screen, control.rect, control.label, label_font,
                    control.emphasised ? COLORS::SOFT_BLUE : COLORS::WHITE, COLORS::PANEL_BORDER, COLORS::BLACK);
    }
    // Drawn after all the controls so that no neighbour paints over the ring.
    if (focus_ && *focus_ < static_cast<int>(items_.size()))
        draw_rect_focus(screen, items_[static_cast<std::size_t>(*focus_)].rect, COLORS::ACCENT);
}

}  // namespace kelmiro
