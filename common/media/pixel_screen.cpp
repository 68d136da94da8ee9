// The in-memory screen: fills, rounded shapes and alpha blits over XRGB8888 rows.
#include "media/pixel_screen.hpp"

#include <algorithm>

namespace media {

namespace {
std::uint32_t pack(Color c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }
}  // namespace

PixelScreen::PixelScreen(std::uint32_t* pixels, int width, int height, int pitch_bytes) {
    retarget(pixels, width, height, pitch_bytes);
}

void PixelScreen::retarget(std::uint32_t* pixels, int width, int height, int pitch_bytes) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch_bytes / 4;
}

void PixelScreen::fill(Color color) {
    std::uint32_t v = pack(color);
    for (int y = 0; y < height_; ++y) std::fill_n(pixels_ + static_cast<std::size_t>(y) * pitch_, width_, v);
}

void PixelScreen::fill_rounded_rect(const Rect& rect, Color color, int) {
    int x0 = std::max(rect.x, 0), x1 = std::min(rect.right(), width_);
    int y0 = std::max(rect.y, 0), y1 = std::min(rect.bottom(), height_);
    std::uint32_t v = pack(color);
    for (int y = y0; y < y1; ++y)
        if (x1 > x0) std::fill_n(pixels_ + static_cast<std::size_t>(y) * pitch_ + x0, x1 - x0, v);
}

void PixelScreen::stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) {
    fill_rounded_rect({rect.x, rect.y, rect.width, line_width}, color, radius);
    fill_rounded_rect({rect.x, rect.bottom() - line_width, rect.width, line_width}, color, radius);
    fill_rounded_rect({rect.x, rect.y, line_width, rect.height}, color, radius);
    fill_rounded_rect({rect.right() - line_width, rect.y, line_width, rect.height}, color, radius);
}

void PixelScreen::blit(const Image& image, int x, int y) {
    for (int iy = 0; iy < image.height; ++iy) {
        int sy = y + iy;
        if (sy < 0 || sy >= height_) continue;
        for (int ix = 0; ix < image.width; ++ix) {
            int sx = x + ix;
            if (sx < 0 || sx >= width_) continue;
            std::uint32_t s = image.at(ix, iy);
            std::uint32_t a = s >> 24;
            std::uint32_t& d = pixels_[static_cast<std::size_t>(sy) * pitch_ + sx];
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d = out;
        }
    }
}

void PixelScreen::blend_white(int alpha) {
    std::uint32_t a = static_cast<std::uint32_t>(std::clamp(alpha, 0, 255));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::uint32_t& d = pixels_[static_cast<std::size_t>(y) * pitch_ + x];
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                std::uint32_t dc = (d >> shift) & 0xFF;
                out |= ((255 * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d = out;
        }
}

std::uint32_t PixelScreen::pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * pitch_ + x] & 0xFFFFFF; }

Color PixelScreen::color_at(int x, int y) const {
    std::uint32_t p = pixel(x, y);
    return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
}

SoftwareScreen::SoftwareScreen(int width, int height)
    : PixelScreen(nullptr, 0, 0, 0), storage_(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0) {
    retarget(storage_.data(), std::max(width, 0), std::max(height, 0), std::max(width, 0) * 4);
}

}  // namespace media
