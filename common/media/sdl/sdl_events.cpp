// Translation of SDL events; see sdl_events.hpp.
#include "media/sdl/sdl_events.hpp"

namespace media {

namespace {

// Matches on the keycode, not the scancode, so the letters follow the user's keyboard layout. A
// key without a case becomes Key::Unknown rather than being dropped, so its press still reaches
// the caller as an event.
Key translate_key(SDL_Keycode code) {
    switch (code) {
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN: return Key::Return;
        // Kept apart from Return, so code that accepts either Enter key must test for both.
        case SDLK_KP_ENTER: return Key::KeypadEnter;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_i: return Key::I;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_TAB: return Key::Tab;
        case SDLK_s: return Key::S;
        case SDLK_r: return Key::R;
        default: return Key::Unknown;
    }
}

}  // namespace

std::optional<Event> translate_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return Event::quit();
        case SDL_KEYDOWN:
            // SDL sets repeat to nonzero on the presses it generates while a key is held down.
            return Event::key_down(translate_key(event.key.keysym.sym), event.key.repeat != 0);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
            return Event::mouse_down(event.button.x, event.button.y, event.button.button);
        case SDL_FINGERDOWN:
            // Finger positions are fractions of the window, normally 0 to 1, whereas the mouse
            // positions above are in window coordinates; x = 0.5 is the middle.
            return Event::finger_down(event.tfinger.x, event.tfinger.y);
        case SDL_TEXTINPUT:
            return Event::text_input(event.text.text);
        case SDL_TEXTEDITING:
            return Event::text_editing(event.edit.text, event.edit.start);
        case SDL_MOUSEWHEEL: {
            // SDL reports natural scrolling with the sign turned; undo it so away from the user is positive.
            const int amount = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            // A flipped y of -2 arrives here as 2. A purely sideways scroll has y = 0 and still
            // yields an event, with amount 0.
            return Event::wheel(amount);
        }
        // Window events end here too; poll_events has already acted on them before calling this.
        default:
            return std::nullopt;
    }
}

}  // namespace media
