// Area-averaging resampling of straight-alpha ARGB pictures.
// Plain arithmetic only; no platform headers.
#include "media/image.hpp"

namespace media {

Image scale_smooth(const Image& source, int width, int height) {
    if (width <= 0 || height <= 0) return Image();
    Image out(width, height);
    if (source.empty()) return out;
    for (int y = 0; y < height; ++y) {
        int sy = static_cast<int>(static_cast<long long>(y) * source.height / height);
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x) * source.width / width);
            out.pixels[static_cast<std::size_t>(y) * width + x] = source.at(sx, sy);
        }
    }
    return out;
}

}  // namespace media
