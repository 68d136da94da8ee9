// Editing and drawing of the game's text field; see text_field.hpp.
#include "widgets/text_field.hpp"

#include <algorithm>

#include "constants.hpp"
#include "senior_helpers.hpp"
#include "text/utf8.hpp"

namespace kelmiro {
namespace {

// The text cut after `count` characters.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += utf8::decode(text, at).length;
    return text.substr(0, at);
}

void drop_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t at = 0, last = 0;
    while (at < text.size()) {
        last = at;
        at += utf8::decode(text, at).length;
    }
    text.erase(last);
}

}  // namespace

void TextField::set_text(std::string text) {
    text_ = first_characters(text, MAX_CHARACTERS);
    composition_.clear();
}

bool TextField::edit(const media::Event& event) {
    using Type = media::Event::Type;
    switch (event.type) {
        case Type::TextInput:
            composition_.clear();
            text_ = first_characters(text_ + event.text, MAX_CHARACTERS);
            return true;
        case Type::TextEditing:
            composition_ = event.text;
            return true;
        case Type::KeyDown:
            // While a composition is open the input method edits it itself.
            if (event.key != media::Key::Backspace && event.key != media::Key::Delete) return false;
            // The caret stays at the end, where Delete has nothing after it: it takes the
            // character before, as Backspace does, rather than doing nothing to a player who
            // reaches for it.
            if (composition_.empty()) drop_last_character(text_);
            return true;
        default:
            return false;
    }
}

void TextField::draw(media::Screen& screen, const media::Rect& rect, const media::Font& font) const {
    draw_panel(screen, rect, COLORS::WHITE, COLORS::HEADER, 16, 3);
    const int padding = 24;
    const int inner = rect.width - 2 * padding;
    // A long text shows its end, where the typing goes on.
    std::string shown = text_;
    while (!shown.empty() && font.size(shown + composition_).width > inner) {
        std::size_t cut = utf8::decode(shown, 0).length;
        shown.erase(0, cut);
    }
    const int text_height = font.line_size();
    const int top = rect.centery() - text_height / 2;
    int x = rect.x + padding;
    if (!shown.empty()) {
        screen.blit_shared(font.render_shared(shown, COLORS::BLACK), x, top);
        x += font.size(shown).width;
    }
    if (!composition_.empty()) {
        const int width = font.size(composition_).width;
        screen.blit_shared(font.render_shared(composition_, COLORS::HEADER), x, top);
        // The composition is underlined, as an input method's own window shows it.
        screen.fill_rounded_rect({x, top + text_height - 4, width, 4}, COLORS::ACCENT, 0);
        x += width;
    }
    screen.fill_rounded_rect({std::min(x + 2, rect.right() - padding), top + 4, 3, text_height - 8}, COLORS::BLACK, 0);
}

}  // namespace kelmiro
