// The drawing surface every screen paints on. Layout never reads its size except
// the pointer mapping; backends and the in-memory PixelScreen implement it.
#pragma once

#include <memory>

#include "geometry.hpp"
#include "image.hpp"

namespace media {

class Screen {
public:
    virtual ~Screen() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void fill(Color color) = 0;
    // Rounded shapes: a radius above half the smaller side is reduced to fit.
    virtual void fill_rounded_rect(const Rect& rect, Color color, int radius) = 0;
    // Outline of line_width pixels drawn inside rect; the inside stays untouched.
    virtual void stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) = 0;
    // Blends the image (straight alpha) with its top-left corner at (x, y); clipped to the screen.
    virtual void blit(const Image& image, int x, int y) = 0;
    // The same for an image that stays unchanged while anyone holds it: a screen that keeps
    // what it drew can then hold on to the image instead of copying it.
    virtual void blit_shared(const std::shared_ptr<const Image>& image, int x, int y) {
        if (image) blit(*image, x, y);
    }
    // A full-screen white layer of the given alpha (0..255) over what is drawn.
    virtual void blend_white(int alpha) = 0;
    virtual void present() = 0;
};

}  // namespace media
