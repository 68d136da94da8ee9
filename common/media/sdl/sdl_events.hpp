// SDL events as the project's plain Event records.
#pragma once

#include <optional>

#include <SDL.h>

#include "media/events.hpp"

namespace media {

// The Event for an SDL event the game can act on; nothing for the rest (key up, motion,
// window events) and for button presses that SDL derives from a touch, since the touch
// itself arrives as a finger event and one tap must be one press.
std::optional<Event> translate_event(const SDL_Event& event);

}  // namespace media
