// Canvas 2D drawing for the browser build. Rounded shapes follow the same rules as
// the in-memory screen: the radius shrinks to half the smaller side, and outlines lie
// inside the rectangle (stroked on a path inset by half the line width).
#include "media/web/canvas_screen.hpp"

#include <emscripten.h>

#include <algorithm>
#include <stdexcept>

namespace media {

// clang-format off
EM_JS(int, kel_canvas_open, (int width, int height), {
    var canvas = document.getElementById('canvas');
    if (!canvas || !canvas.getContext) return 0;
    canvas.width = width;
    canvas.height = height;
    var ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx) return 0;
    var scratch = document.createElement('canvas');
    Module.kelCanvas = {
        canvas: canvas,
        ctx: ctx,
        scratch: scratch,
        scratchCtx: scratch.getContext('2d'),
        // Rounded rectangle path; arcs where the browser lacks roundRect.
        path: function(x, y, w, h, r) {
            // Without a new path, each fill or stroke would draw the earlier shapes again in the
            // new colour.
            ctx.beginPath();
            if (ctx.roundRect) { ctx.roundRect(x, y, w, h, r); return; }
            // Starts just after the top left corner; each arcTo draws the straight side up to the
            // next corner and the arc round it. With r = 0 the corners come out square.
            ctx.moveTo(x + r, y);
            ctx.arcTo(x + w, y, x + w, y + h, r);
            ctx.arcTo(x + w, y + h, x, y + h, r);
            ctx.arcTo(x, y + h, x, y, r);
            ctx.arcTo(x, y, x + w, y, r);
            ctx.closePath();
        }
    };
    return 1;
});

EM_JS(void, kel_canvas_fill, (int r, int g, int b), {
    var k = Module.kelCanvas;
    k.ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    k.ctx.fillRect(0, 0, k.canvas.width, k.canvas.height);
});

EM_JS(void, kel_canvas_fill_rounded, (int x, int y, int w, int h, int radius, int r, int g, int b), {
    var k = Module.kelCanvas;
    k.ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    k.path(x, y, w, h, radius);
    k.ctx.fill();
});

EM_JS(void, kel_canvas_stroke_rounded, (double x, double y, double w, double h, double radius, int line_width,
                                        int r, int g, int b), {
    var k = Module.kelCanvas;
    k.ctx.strokeStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    k.ctx.lineWidth = line_width;
    k.ctx.lineJoin = 'miter';
    k.path(x, y, w, h, radius);
    k.ctx.stroke();
});

// `rgba` holds w * h * 4 bytes of straight alpha. The scratch canvas has exactly the picture's
// size, so putImageData replaces all its pixels, alpha included, and nothing of the previous
// picture shows through.
EM_JS(void, kel_canvas_blit, (const unsigned char* rgba, int w, int h, int x, int y), {
    var k = Module.kelCanvas;
    // drawImage blends by alpha; putImageData straight onto the canvas would not.
    if (k.scratch.width !== w || k.scratch.height !== h) { k.scratch.width = w; k.scratch.height = h; }
    var data = new ImageData(w, h);
    data.data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
    k.scratchCtx.putImageData(data, 0, 0);
    k.ctx.drawImage(k.scratch, x, y);
});

EM_JS(void, kel_canvas_blend_white, (double alpha), {
    var k = Module.kelCanvas;
    k.ctx.fillStyle = 'rgba(255,255,255,' + alpha + ')';
    k.ctx.fillRect(0, 0, k.canvas.width, k.canvas.height);
});
// clang-format on

namespace {

// A 30 x 11 rectangle with radius 9 gets 11 / 2 = 5. Callers turn away empty rectangles first: a
// negative side could put clamp's upper bound below 0, which is undefined.
int fitted_radius(const Rect& rect, int radius) { return std::clamp(radius, 0, std::min(rect.width, rect.height) / 2); }

}  // namespace

CanvasScreen::CanvasScreen(int width, int height) : width_(width), height_(height) {
    if (!kel_canvas_open(width, height)) throw std::runtime_error("the page has no <canvas id=\"canvas\">");
}

void CanvasScreen::fill(Color c) { frame_.push_back({Shape::Kind::Fill, 0, 0, 0, 0, 0, 0, c, 0}); }

void CanvasScreen::fill_rounded_rect(const Rect& rect, Color c, int radius) {
    if (rect.width <= 0 || rect.height <= 0) return;
    frame_.push_back(
        {Shape::Kind::FillRounded, rect.x, rect.y, rect.width, rect.height, fitted_radius(rect, radius), 0, c, 0});
}

void CanvasScreen::stroke_rounded_rect(const Rect& rect, Color c, int radius, int line_width) {
    if (line_width <= 0 || rect.width <= 0 || rect.height <= 0) return;
    const int r = fitted_radius(rect, radius);
    // A band as wide as the shape leaves no inside: the outline covers it all.
    if (2 * line_width >= rect.width || 2 * line_width >= rect.height) {
        fill_rounded_rect(rect, c, radius);
        return;
    }
    frame_.push_back({Shape::Kind::StrokeRounded, rect.x, rect.y, rect.width, rect.height, r, line_width, c, 0});
}

void CanvasScreen::blit(const Image& image, int x, int y) {
    if (image.empty()) return;
    // The shapes before the picture go first, so that it lies over them.
    for (const Shape& s : frame_) draw(s);
    frame_.clear();
    // The picture is on the canvas but not in `frame_`, so present() must not judge this frame by
    // its remaining shapes.
    frame_has_pictures_ = true;
    argb_to_rgba(image, rgba_);
    kel_canvas_blit(rgba_.data(), image.width, image.height, x, y);
}

void CanvasScreen::blend_white(int alpha) {
    const int a = std::clamp(alpha, 0, 255);
    // An alpha of 0 changes no pixel; leaving it out lets the frame still equal the one on the
    // canvas.
    if (a > 0) frame_.push_back({Shape::Kind::BlendWhite, 0, 0, 0, 0, 0, 0, {}, a});
}

void CanvasScreen::draw(const Shape& s) {
    const Color c = s.color;
    switch (s.kind) {
        case Shape::Kind::Fill: kel_canvas_fill(c.r, c.g, c.b); break;
        case Shape::Kind::FillRounded: kel_canvas_fill_rounded(s.x, s.y, s.w, s.h, s.radius, c.r, c.g, c.b); break;
        case Shape::Kind::StrokeRounded: {
            // A stroke lies half on each side of its path. For x = 10, w = 20, a line of 4 and
            // radius 6, the path runs from 12 to 28 with radius 4, and the ink covers 10 to 30.
            // Half is a double so that odd widths reach whole pixels too: a line of 3 is inset by
            // 1.5.
            const double half = s.line_width / 2.0;
            kel_canvas_stroke_rounded(s.x + half, s.y + half, s.w - s.line_width, s.h - s.line_width,
                                      std::max(s.radius - half, 0.0), s.line_width, c.r, c.g, c.b);
            break;
        }
        case Shape::Kind::BlendWhite: kel_canvas_blend_white(s.alpha / 255.0); break;
    }
}

void CanvasScreen::present() {
    // Order, geometry and colours must all match. The recorded shapes are dropped even when
    // nothing is drawn, or the next frame would start with them.
    if (!frame_has_pictures_ && frame_ == on_canvas_) {
        frame_.clear();
        return;
    }
    for (const Shape& s : frame_) draw(s);
    // `on_canvas_` must describe the whole canvas or be empty. Shapes alone cannot describe a
    // frame with pictures, so the list is emptied and the next frame that has shapes is drawn in
    // full. Otherwise the swap hands the list over without copying, and the clear below empties
    // the older one for reuse.
    if (frame_has_pictures_)
        on_canvas_.clear();
    else
        on_canvas_.swap(frame_);
    frame_.clear();
    frame_has_pictures_ = false;
}

void argb_to_rgba(const Image& image, std::vector<unsigned char>& out) {
    // Written byte by byte, so the order does not depend on the machine's: 0x80FF4020 becomes FF
    // 40 20 80.
    out.resize(image.pixels.size() * 4);
    unsigned char* p = out.data();
    for (std::uint32_t argb : image.pixels) {
        *p++ = static_cast<unsigned char>(argb >> 16);
        *p++ = static_cast<unsigned char>(argb >> 8);
        *p++ = static_cast<unsigned char>(argb);
        *p++ = static_cast<unsigned char>(argb >> 24);
    }
}

Image rgba_to_argb(const unsigned char* rgba, int width, int height) {
    Image image(width, height);
    for (std::uint32_t& px : image.pixels) {
        // The casts come before the shifts because a byte promotes to signed int, which an alpha
        // of 128 or more shifted by 24 would not fit. FF 40 20 80 gives 0x80FF4020 again.
        px = (std::uint32_t(rgba[3]) << 24) | (std::uint32_t(rgba[0]) << 16) | (std::uint32_t(rgba[1]) << 8) | rgba[2];
        rgba += 4;
    }
    return image;
}

}  // namespace media
