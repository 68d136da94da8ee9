// The buttons of the screens that the players' layer adds (the chooser, the settings,
// the name field's dialog, the start screen's corner): where each is, what it says,
// what it does, the one with the keyboard focus, and how they are drawn in the game's
// look (rounded white buttons, the accent focus ring). Portable: no SDL, no browser.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/events.hpp"
#include "media/font.hpp"
#include "media/geometry.hpp"
#include "media/screen.hpp"
#include "text/text_table.hpp"

namespace kelmiro {

// The texts of the buttons that more than one screen has, by key.
inline constexpr KeyedText CONTROL_TEXTS[] = {
    // The pager of a screen whose buttons take more than one page.
    {"previous_page", "이전 쪽"},
    {"next_page", "다음 쪽"},
};

consteval const char* control_text(std::string_view key) { return text_under(CONTROL_TEXTS, key); }

struct Control {
    media::Rect rect;
    std::string label;
    std::function<void()> act;
    // Shown filled with the soft panel colour, as the start of the row.
    bool emphasised = false;
    // A label only: drawn, but neither focused nor pressed.
    bool inert = false;
    // The label's font when not the one Controls::draw is given (a long name, smaller).
    const media::Font* font = nullptr;
};

class Controls {
public:
    void clear() { items_.clear(); }
    void add(Control control) { items_.push_back(std::move(control)); }
    const std::vector<Control>& items() const { return items_; }

    // The focus is an index into items() that a rebuild keeps; none shows no ring.
    std::optional<int> focus() const { return focus_; }
    void set_focus(std::optional<int> index) { focus_ = index; }
    // The first control that can take the focus.
    void focus_first();

    // Arrows move the focus (from none to the first control), Space and Enter run the
    // focused control. True when the key was used.
    bool key(media::Key key);
    // Runs the control under the point; true when there was one.
    bool press(media::Point point);

    void draw(media::Screen& screen, const media::Font& font) const;

private:
    void run(std::size_t index);

    std::vector<Control> items_;
    std::optional<int> focus_;
};

}  // namespace kelmiro
