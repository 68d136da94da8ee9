/*
 * Builds single SDL input events by hand, zeroed first so that fields not set here hold no stray
 * values.
 */
#include "sdl_events.hpp"

namespace kelmiro {

SDL_Event key_event(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event click_event(media::Point at) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = at.x;
    e.button.y = at.y;
    return e;
}

SDL_Event finger_event(media::Point at, media::Size screen) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    // Half a pixel aims at the centre: x = 0 in a width of 800 gives 0.000625, which scales back
    // to 0.5 and truncates to pixel 0.
    e.tfinger.x = static_cast<float>(at.x + 0.5) / static_cast<float>(screen.width);
    e.tfinger.y = static_cast<float>(at.y + 0.5) / static_cast<float>(screen.height);
    return e;
}

}  // namespace kelmiro
