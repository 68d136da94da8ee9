#pragma once
// SDL input events as the window system delivers them, for tests that drive the desktop
// game through SDL's own event queue.

#include <SDL.h>

#include "media/geometry.hpp"

namespace kelmiro {

SDL_Event key_event(SDL_Keycode key);
// A left click at a window pixel.
SDL_Event click_event(media::Point at);
// A finger on the centre of a window pixel, in SDL's fractions of the window.
SDL_Event finger_event(media::Point at, media::Size screen);

}  // namespace kelmiro
