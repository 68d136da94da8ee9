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
    // The frame's shapes reach the canvas here, unless they are the ones it shows already.
    void present() override;

private:
    // One drawing call of the frame, kept until present().
    struct Shape {
        enum class Kind { Fill, FillRounded, StrokeRounded, BlendWhite } kind;
        int x, y, w, h, radius, line_width;
        Color color;
        int alpha;  // BlendWhite only
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    void draw(const Shape& shape);

    int width_;
    int height_;
    std::vector<unsigned char> rgba_;  // scratch for blits, kept to avoid an allocation per picture
    // Most frames repeat the last one exactly, and each canvas call costs a trip out of
    // WebAssembly: a frame equal to the shapes on the canvas is not drawn again. Only
    // this class draws on the canvas, so it still shows them. Frames with pictures are
    // drawn in order as they come and never compared.
    std::vector<Shape> frame_, on_canvas_;
    bool frame_has_pictures_ = false;
};

// ARGB (straight alpha) pixels as the RGBA bytes that canvas ImageData holds.
void argb_to_rgba(const Image& image, std::vector<unsigned char>& out);
// The reverse, for text rendered on a canvas.
Image rgba_to_argb(const unsigned char* rgba, int width, int height);

}  // namespace media
