// A TrueType font at one pixel size, as the screens use it.
// Backends implement it (SDL2_ttf on the desktop); nothing here knows which.
#pragma once

#include <memory>
#include <string_view>

#include "geometry.hpp"
#include "image.hpp"

namespace media {

class Font {
public:
    virtual ~Font() = default;
    // Recommended distance between baselines; every vertical step between lines uses it.
    virtual int line_size() const = 0;
    virtual int pixel_size() const = 0;
    // Pixel size of the rendered text; (0, h) for the empty text.
    virtual Size size(std::string_view utf8) const = 0;
    // Antialiased rendering in one colour on a transparent image; the empty text gives a zero-width image.
    virtual Image render(std::string_view utf8, Color color) const = 0;
    // The same rendering as one image that stays unchanged: a font that keeps its
    // renderings hands out the kept one instead of a copy.
    virtual std::shared_ptr<const Image> render_shared(std::string_view utf8, Color color) const {
        return std::make_shared<const Image>(render(utf8, color));
    }
};

}  // namespace media
