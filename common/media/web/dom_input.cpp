/*
 * Stateless translations from browser event values to the game's keys, wheel steps and screen
 * pixels; a key that matches nothing gives Key::Unknown.
 */
#include "media/web/dom_input.hpp"

#include <cmath>

namespace media {

Key key_from_dom(std::string_view code, std::string_view key) {
    if (!code.empty()) {
        if (code == "ArrowLeft") return Key::Left;
        if (code == "ArrowRight") return Key::Right;
        if (code == "ArrowUp") return Key::Up;
        if (code == "ArrowDown") return Key::Down;
        if (code == "Space") return Key::Space;
        if (code == "Enter") return Key::Return;
        if (code == "NumpadEnter") return Key::KeypadEnter;
        if (code == "Escape") return Key::Escape;
        if (code == "KeyI") return Key::I;
        if (code == "KeyR") return Key::R;
        // A non-empty code settles the result: an unlisted one is Unknown even if key would match
        // below.
        return Key::Unknown;
    }
    if (key == "ArrowLeft" || key == "Left") return Key::Left;
    if (key == "ArrowRight" || key == "Right") return Key::Right;
    if (key == "ArrowUp" || key == "Up") return Key::Up;
    if (key == "ArrowDown" || key == "Down") return Key::Down;
    if (key == " " || key == "Spacebar") return Key::Space;
    if (key == "Enter") return Key::Return;
    if (key == "Escape" || key == "Esc") return Key::Escape;
    if (key == "i" || key == "I") return Key::I;
    if (key == "r" || key == "R") return Key::R;
    return Key::Unknown;
}

int wheel_steps_from_dom(double delta_y) {
    if (delta_y < 0) return 1;
    if (delta_y > 0) return -1;
    return 0;
}

Point css_to_screen(double css_x, double css_y, double css_width, double css_height, Size screen) {
    // A box without area would mean dividing by zero, so the position passes through unscaled.
    if (css_width <= 0 || css_height <= 0) return {static_cast<int>(css_x), static_cast<int>(css_y)};
    // At 400 CSS pixels for 800 screen pixels, 150.3 gives 300. Floor keeps positions just left of
    // the box negative, where a cast would give 0. Nothing is clamped: css_x equal to css_width
    // gives screen.width, one past the last column.
    return {static_cast<int>(std::floor(css_x * screen.width / css_width)),
            static_cast<int>(std::floor(css_y * screen.height / css_height))};
}

}  // namespace media
