// The game's own one-line text field: the text typed so far, the input method's
// composition shown after it until it is committed, and the keys that edit it. Drawn
// in the game's look: a white field, the composition underlined, a caret at the end.
// Portable: the typing arrives as media::Event records; no SDL, no browser.
#pragma once

#include <string>

#include "media/events.hpp"
#include "media/font.hpp"
#include "media/geometry.hpp"
#include "media/screen.hpp"

namespace kelmiro {

class TextField {
public:
    // At most this many characters are kept, composition included: room for a name that
    // is too long (so that its sentence shows), not for a pasted page.
    static constexpr std::size_t MAX_CHARACTERS = 40;

    void set_text(std::string text);
    const std::string& text() const { return text_; }
    const std::string& composition() const { return composition_; }

    // Typed text, the composition, Backspace and Delete; true when the event was an edit.
    bool edit(const media::Event& event);

    void draw(media::Screen& screen, const media::Rect& rect, const media::Font& font) const;

private:
    std::string text_;
    std::string composition_;
};

}  // namespace kelmiro
