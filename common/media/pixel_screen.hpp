// A Screen over 32-bit XRGB pixels in memory, with the project's own rasteriser for
// rounded shapes. Tests draw on it directly; the desktop backend draws the window's
// pixels through it. Straight edges fall on whole pixels; only the corner arcs are
// antialiased, and nothing is ever drawn outside the rectangle asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "screen.hpp"

namespace media {

class PixelScreen : public Screen {
public:
    // Draws into memory owned by someone else (pitch in bytes). present() does nothing here.
    PixelScreen(std::uint32_t* pixels, int width, int height, int pitch_bytes);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) override;
    void blit(const Image& image, int x, int y) override;
    void blend_white(int alpha) override;
    void present() override {}

    // 0x00RRGGBB at (x, y).
    std::uint32_t pixel(int x, int y) const;
    // Same size and the same colour in every pixel.
    bool same_pixels(const PixelScreen& other) const;
    Color color_at(int x, int y) const;

    // Drawing touches only pixels inside this rectangle (and the screen) until it is
    // cleared; each pixel inside comes out exactly as without the clip.
    void set_clip(const Rect& clip);
    void clear_clip();

protected:
    void retarget(std::uint32_t* pixels, int width, int height, int pitch_bytes);

private:
    std::uint32_t* row(int y) const { return pixels_ + static_cast<std::size_t>(y) * pitch_; }
    // Paints columns [x0, x1) of row y with full coverage, clipped to the screen.
    void span(int y, int x0, int x1, std::uint32_t value);
    // Blends one pixel with a coverage of 0..255; the caller has clipped it.
    void plot(int x, int y, std::uint32_t value, unsigned coverage);

    std::uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0, pitch_ = 0;  // pitch in pixels
    int clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = 0, clip_y1_ = 0;  // columns [x0, x1), rows [y0, y1)
    bool clipped_ = false;
};

// A PixelScreen that owns its pixels: for tests and offscreen frames.
class SoftwareScreen : public PixelScreen {
public:
    SoftwareScreen(int width, int height);

private:
    std::vector<std::uint32_t> storage_;
};

}  // namespace media
