// A picture in memory: 32-bit ARGB pixels with straight (not premultiplied) alpha,
// row-major without padding. Text renderings and loaded pictures both use it.
#pragma once

#include <cstdint>
#include <vector>

namespace media {

// Columns [first, last) of one row that hold its non-clear pixels; first == last when
// the row is wholly clear.
struct InkSpan {
    int first = 0;
    int last = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, width * height entries
    // One span per row once find_ink() has run, else empty. Blits visit only these
    // columns, so whoever changes pixels afterwards must run find_ink() again.
    std::vector<InkSpan> ink;

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Fills image.ink from the pixels: worth it for renderings blitted many times.
void find_ink(Image& image);

// Shrinks or grows with a smoothing (area-averaging) filter; used to fit pictures into their size limit.
Image scale_smooth(const Image& source, int width, int height);

}  // namespace media
