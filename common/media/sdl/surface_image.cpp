// Surface to Image conversion; see surface_image.hpp.
#include "media/sdl/surface_image.hpp"

#include <cstdint>
#include <cstring>

namespace media {

// Converts the surface to 32-bit ARGB first, so that one plain copy serves every source format;
// the converted surface is freed here.
std::optional<Image> image_from_surface(SDL_Surface* surface) {
    if (surface == nullptr) return std::nullopt;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb == nullptr) return std::nullopt;

    Image image(argb->w, argb->h);
    SDL_LockSurface(argb);
    // Row by row, because SDL may pad a row (pitch) beyond the width * 4 bytes that the image's
    // packed rows take.
    for (int y = 0; y < argb->h; ++y)
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * argb->w,
                    static_cast<const std::uint8_t*>(argb->pixels) + static_cast<std::size_t>(y) * argb->pitch,
                    static_cast<std::size_t>(argb->w) * 4);
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return image;
}

}  // namespace media
