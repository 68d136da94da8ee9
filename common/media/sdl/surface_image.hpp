// SDL surfaces copied into the project's Image (0xAARRGGBB, straight alpha).
#pragma once

#include <optional>

#include <SDL.h>

#include "media/image.hpp"

namespace media {

// Any pixel format: a colour key becomes transparency, a format without alpha becomes
// opaque. The surface stays the caller's. Nothing when the conversion fails.
std::optional<Image> image_from_surface(SDL_Surface* surface);

}  // namespace media
