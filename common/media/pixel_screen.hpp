// A Screen over 32-bit XRGB pixels in memory, with the project's own rasteriser for
// rounded shapes. Tests draw on it directly; the desktop backend draws the window's
// pixels through it.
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
    Color color_at(int x, int y) const;

protected:
    void retarget(std::uint32_t* pixels, int width, int height, int pitch_bytes);

private:
    std::uint32_t* pixels_;
    int width_, height_, pitch_;  // pitch in pixels
};

// A PixelScreen that owns its pixels: for tests and offscreen frames.
class SoftwareScreen : public PixelScreen {
public:
    SoftwareScreen(int width, int height);

private:
    std::vector<std::uint32_t> storage_;
};

}  // namespace media
