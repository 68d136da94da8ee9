// How DOM input becomes the game's events: key names, the wheel's direction and
// pointer positions on the canvas. Portable, so the rules are tested natively.
#pragma once

#include <string_view>

#include "media/events.hpp"
#include "media/geometry.hpp"

namespace media {

// From KeyboardEvent.code (the physical key, so I works whatever the input language),
// falling back to KeyboardEvent.key when code is empty. Only the main Enter is Return.
Key key_from_dom(std::string_view code, std::string_view key);

// WheelEvent.deltaY grows when the wheel turns towards the user; the game counts a
// turn away from the user as positive, one step per event.
int wheel_steps_from_dom(double delta_y);

// A position in CSS pixels inside the canvas's displayed box, as a screen pixel.
Point css_to_screen(double css_x, double css_y, double css_width, double css_height, Size screen);

}  // namespace media
