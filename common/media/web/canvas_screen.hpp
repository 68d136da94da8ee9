// The browser build's Screen: the page's <canvas id="canvas"> drawn with Canvas 2D.
// Browser build only (Emscripten); the portable code sees it as a media::Screen.
#pragma once

#include <vector>

#include "media/screen.hpp"

namespace media {

class CanvasScreen : public Screen {
public:
    // Sizes the canvas's pixel buffer; throws when the page has no such canvas.
    CanvasScreen(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) override;
    void blit(const Image& image, int x, int y) override;
    void blend_white(int alpha) override;
    // The browser shows the canvas when the frame yields to it; nothing to flip here.
    void present() override {}

private:
    int width_;
    int height_;
    std::vector<unsigned char> rgba_;  // scratch for blits, kept to avoid an allocation per picture
};

// ARGB (straight alpha) pixels as the RGBA bytes that canvas ImageData holds.
void argb_to_rgba(const Image& image, std::vector<unsigned char>& out);
// The reverse, for text rendered on a canvas.
Image rgba_to_argb(const unsigned char* rgba, int width, int height);

}  // namespace media
