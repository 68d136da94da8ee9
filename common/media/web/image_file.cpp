/*
 * Compiles stb_image's implementation here, for PNG only, and uses it to turn a picture file into
 * an Image of packed 32-bit pixels.
 */
#include "media/web/image_file.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace media {

std::optional<Image> decode_image_file(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    // The final 4 forces RGBA output whatever channels the file has, which the four-byte stride
    // below relies on.
    unsigned char* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (rgba == nullptr) return std::nullopt;
    Image image(width, height);
    const unsigned char* p = rgba;
    for (std::uint32_t& px : image.pixels) {
        // Alpha goes in the top byte: R 255, G 128, B 0, A 255 becomes 0xFFFF8000.
        px = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        p += 4;
    }
    stbi_image_free(rgba);
    return image;
}

}  // namespace media
