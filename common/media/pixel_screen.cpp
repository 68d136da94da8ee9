// The in-memory screen: fills, rounded shapes and alpha blits over XRGB8888 rows.
// Whole rows go through std::fill_n; corner arcs read masks counted once per radius,
// so per-pixel work is limited to blending corners, blits and the white layer.
#include "media/pixel_screen.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <map>
#include <utility>

namespace media {

namespace {

constexpr std::uint32_t pack(Color c) {
    return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
}

// round((s * a + d * (255 - a)) / 255) per channel, without a division: with v + 128
// in a lane, (v + 128 + ((v + 128) >> 8)) >> 8. Red and blue share one multiply in
// 16-bit lanes (no lane exceeds 65535).
constexpr std::uint32_t mix(std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
    const std::uint32_t keep = 255 - a;
    std::uint32_t rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * keep + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    std::uint32_t g = ((src >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * keep + 128;
    g = (g + (g >> 8)) >> 8;
    return rb | (g << 8);
}

// Corner coverage is counted on an 8 x 8 grid of sample points per pixel. Sample
// coordinates are kept in 1/16 pixel units, at odd offsets, so that they never lie
// exactly on an arc and mirrored pixels get mirrored samples.
constexpr int SAMPLES = 8;
constexpr int SUB = 2 * SAMPLES;
constexpr int FULL = SAMPLES * SAMPLES;

// A rounded rectangle: columns [x0, x1), rows [y0, y1), corner radius r <= half the smaller side.
struct Shape {
    int x0, y0, x1, y1, r;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Shape make_shape(const Rect& rect, int radius) {
    int limit = std::min(rect.width, rect.height) / 2;
    return {rect.x, rect.y, rect.right(), rect.bottom(), std::clamp(radius, 0, std::max(limit, 0))};
}

// Samples inside a corner of radius r for the pixel whose near edges lie near_x and
// near_y pixels from the arc's centre (both below r).
int corner_coverage(int r, int near_x, int near_y) {
    long long far_x = near_x + 1, far_y = near_y + 1;
    long long r2 = static_cast<long long>(r) * r;
    if (far_x * far_x + far_y * far_y <= r2) return FULL;
    if (static_cast<long long>(near_x) * near_x + static_cast<long long>(near_y) * near_y >= r2) return 0;

    long long sr2 = r2 * SUB * SUB;
    int count = 0;
    for (int j = 0; j < SAMPLES; ++j) {
        long long dy = static_cast<long long>(near_y) * SUB + 2 * j + 1;
        for (int i = 0; i < SAMPLES; ++i) {
            long long dx = static_cast<long long>(near_x) * SUB + 2 * i + 1;
            if (dx * dx + dy * dy < sr2) ++count;
        }
    }
    return count;
}

// How many of the pixel's samples lie inside the shape: 0..FULL.
int coverage(const Shape& s, int px, int py) {
    if (px < s.x0 || px >= s.x1 || py < s.y0 || py >= s.y1) return 0;
    int cx, cy;
    if (px < s.x0 + s.r) cx = s.x0 + s.r;
    else if (px >= s.x1 - s.r) cx = s.x1 - s.r;
    else return FULL;
    if (py < s.y0 + s.r) cy = s.y0 + s.r;
    else if (py >= s.y1 - s.r) cy = s.y1 - s.r;
    else return FULL;

    // The pixel lies wholly in one corner's quadrant, at distances near_x, near_y from the
    // arc's centre. Mirrored pixels get mirrored samples, so every corner is the same.
    int near_x = cx > px ? cx - (px + 1) : px - cx;
    int near_y = cy > py ? cy - (py + 1) : py - cy;
    return corner_coverage(s.r, near_x, near_y);
}

// One straight-alpha ARGB pixel over an XRGB one.
inline void blend_over(std::uint32_t src, std::uint32_t& dst) {
    std::uint32_t a = src >> 24;
    if (a == 255) dst = src & 0xFFFFFF;
    else if (a != 0) dst = mix(src, dst, a);
}

unsigned to_alpha(int samples) { return static_cast<unsigned>((samples * 255 + FULL / 2) / FULL); }

// The blend alpha of every pixel of a top-left corner zone, r rows of `columns` pixels,
// counted once per radius (and line width, for outlines) on a shape at the origin.
// Every corner is the mirror image of this one, so one mask serves all four.
// line_width 0: a filled shape (columns == r); otherwise an outline's band, whose zone
// is max(r, line_width) wide.
const std::vector<std::uint8_t>& corner_mask(int r, int line_width) {
    static std::map<std::pair<int, int>, std::vector<std::uint8_t>> masks;
    auto found = masks.find({r, line_width});
    if (found != masks.end()) return found->second;
    // The screens use a handful of shapes; anything else is counted anew after a while.
    if (masks.size() >= 256) masks.clear();
    const int columns = std::max(r, line_width);
    const int side = 2 * columns + 2;
    const Shape outer{0, 0, side, side, r};
    const Shape inner{line_width, line_width, side - line_width, side - line_width, std::max(r - line_width, 0)};
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(r) * columns);
    for (int y = 0; y < r; ++y)
        for (int x = 0; x < columns; ++x) {
            const int samples = coverage(outer, x, y) - (line_width > 0 ? coverage(inner, x, y) : 0);
            mask[static_cast<std::size_t>(y) * columns + x] = static_cast<std::uint8_t>(to_alpha(samples));
        }
    return masks.emplace(std::pair{r, line_width}, std::move(mask)).first->second;
}

}  // namespace

PixelScreen::PixelScreen(std::uint32_t* pixels, int width, int height, int pitch_bytes) {
    retarget(pixels, width, height, pitch_bytes);
}

void PixelScreen::retarget(std::uint32_t* pixels, int width, int height, int pitch_bytes) {
    assert((pixels != nullptr || width == 0 || height == 0) && "PixelScreen needs pixel memory");
    assert(pitch_bytes >= width * 4 && "PixelScreen pitch shorter than a row");
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch_bytes / 4;
    clear_clip();
}

void PixelScreen::set_clip(const Rect& clip) {
    clip_x0_ = std::clamp(clip.x, 0, width_);
    clip_y0_ = std::clamp(clip.y, 0, height_);
    clip_x1_ = std::clamp(clip.right(), clip_x0_, width_);
    clip_y1_ = std::clamp(clip.bottom(), clip_y0_, height_);
    clipped_ = clip_x0_ > 0 || clip_y0_ > 0 || clip_x1_ < width_ || clip_y1_ < height_;
}

void PixelScreen::clear_clip() {
    clip_x0_ = clip_y0_ = 0;
    clip_x1_ = width_;
    clip_y1_ = height_;
    clipped_ = false;
}

void PixelScreen::span(int y, int x0, int x1, std::uint32_t value) {
    x0 = std::max(x0, clip_x0_);
    x1 = std::min(x1, clip_x1_);
    if (x1 > x0) std::fill_n(row(y) + x0, x1 - x0, value);
}

void PixelScreen::plot(int x, int y, std::uint32_t value, unsigned coverage) {
    if (coverage == 0) return;
    std::uint32_t& d = row(y)[x];
    d = coverage >= 255 ? value : mix(value, d, coverage);
}

void PixelScreen::fill(Color color) {
    std::uint32_t v = pack(color);
    if (pitch_ == width_ && !clipped_) {
        std::fill_n(pixels_, static_cast<std::size_t>(width_) * height_, v);
        return;
    }
    for (int y = clip_y0_; y < clip_y1_; ++y) span(y, clip_x0_, clip_x1_, v);
}

void PixelScreen::fill_rounded_rect(const Rect& rect, Color color, int radius) {
    Shape s = make_shape(rect, radius);
    if (s.empty() || s.x1 <= clip_x0_ || s.x0 >= clip_x1_) return;
    std::uint32_t v = pack(color);
    int top = std::max(s.y0, clip_y0_), bottom = std::min(s.y1, clip_y1_);
    int left_end = std::min(s.x0 + s.r, clip_x1_), right_start = std::max(s.x1 - s.r, clip_x0_);
    const std::vector<std::uint8_t>& mask = corner_mask(s.r, 0);
    for (int y = top; y < bottom; ++y) {
        if (y >= s.y0 + s.r && y < s.y1 - s.r) {
            span(y, s.x0, s.x1, v);
            continue;
        }
        const int dy = y < s.y0 + s.r ? y - s.y0 : s.y1 - 1 - y;
        const std::uint8_t* alpha = mask.data() + static_cast<std::size_t>(dy) * s.r;
        for (int x = std::max(s.x0, clip_x0_); x < left_end; ++x) plot(x, y, v, alpha[x - s.x0]);
        span(y, s.x0 + s.r, s.x1 - s.r, v);
        for (int x = right_start; x < std::min(s.x1, clip_x1_); ++x) plot(x, y, v, alpha[s.x1 - 1 - x]);
    }
}

void PixelScreen::stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) {
    if (line_width <= 0) return;
    Shape outer = make_shape(rect, radius);
    if (outer.empty() || outer.x1 <= clip_x0_ || outer.x0 >= clip_x1_) return;
    // The inner edge follows arcs concentric with the outer ones, so the band keeps
    // its thickness around the corners and the inner shape lies wholly inside the outer.
    Shape inner{outer.x0 + line_width, outer.y0 + line_width, outer.x1 - line_width, outer.y1 - line_width,
                std::max(outer.r - line_width, 0)};
    if (inner.empty()) {
        fill_rounded_rect(rect, color, radius);
        return;
    }
    std::uint32_t v = pack(color);
    int m = std::max(outer.r, line_width);  // width of each side zone that is not plain inside
    int top = std::max(outer.y0, clip_y0_), bottom = std::min(outer.y1, clip_y1_);
    int left_end = std::min(outer.x0 + m, clip_x1_), right_start = std::max(outer.x1 - m, clip_x0_);
    const std::vector<std::uint8_t>& mask = corner_mask(outer.r, line_width);
    for (int y = top; y < bottom; ++y) {
        bool band_row = y < inner.y0 || y >= inner.y1;
        bool corner_row = y < outer.y0 + outer.r || y >= outer.y1 - outer.r;
        if (band_row && !corner_row) {
            span(y, outer.x0, outer.x1, v);
            continue;
        }
        if (!corner_row) {
            // Between the corners the outline is a plain band of line_width pixels on each side.
            span(y, outer.x0, outer.x0 + line_width, v);
            span(y, outer.x1 - line_width, outer.x1, v);
            continue;
        }
        const int dy = y < outer.y0 + outer.r ? y - outer.y0 : outer.y1 - 1 - y;
        const std::uint8_t* alpha = mask.data() + static_cast<std::size_t>(dy) * m;
        for (int x = std::max(outer.x0, clip_x0_); x < left_end; ++x) plot(x, y, v, alpha[x - outer.x0]);
        if (band_row) span(y, outer.x0 + m, outer.x1 - m, v);
        for (int x = right_start; x < std::min(outer.x1, clip_x1_); ++x) plot(x, y, v, alpha[outer.x1 - 1 - x]);
    }
}

void PixelScreen::blit(const Image& image, int x, int y) {
    if (image.empty()) return;
    int x0 = std::max(x, clip_x0_), x1 = std::min(x + image.width, clip_x1_);
    int y0 = std::max(y, clip_y0_), y1 = std::min(y + image.height, clip_y1_);
    if (x1 <= x0 || y1 <= y0) return;
    const bool inked = image.ink.size() == static_cast<std::size_t>(image.height);
    for (int sy = y0; sy < y1; ++sy) {
        // Columns of the image, not the screen: [from, to) within the clip.
        int from = x0 - x, to = x1 - x;
        if (inked) {
            const InkSpan& ink = image.ink[static_cast<std::size_t>(sy - y)];
            from = std::max(from, ink.first);
            to = std::min(to, ink.last);
        }
        const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(sy - y) * image.width + from;
        std::uint32_t* dst = row(sy) + x + from;
        int n = to - from;
        // Rendered text is mostly clear: four clear pixels in a row are passed over at once.
        for (; n >= 4; n -= 4, src += 4, dst += 4) {
            if (((src[0] | src[1] | src[2] | src[3]) >> 24) == 0) continue;
            for (int k = 0; k < 4; ++k) blend_over(src[k], dst[k]);
        }
        for (; n > 0; --n, ++src, ++dst) blend_over(*src, *dst);
    }
}

namespace {

// Two pixels' bytes in 16-bit lanes: GCC and Clang turn these into vector instructions
// wherever the target has them, and into plain ones elsewhere.
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));

}  // namespace

void PixelScreen::blend_white(int alpha) {
    const std::uint32_t a = static_cast<std::uint32_t>(std::clamp(alpha, 0, 255));
    if (a == 0) return;
    // Per channel round((c * (255 - a) + 255 * a) / 255), as in mix(), on two pixels at a
    // time (no lane exceeds 65535). The fourth byte of each pixel gets factor and offset
    // 0, so it stays 0 as everywhere else.
    const auto keep = static_cast<std::uint16_t>(255 - a), white = static_cast<std::uint16_t>(255 * a + 128);
    const Lanes8 factor = {keep, keep, keep, 0, keep, keep, keep, 0};
    const Lanes8 offset = {white, white, white, 0, white, white, white, 0};
    auto blend = [&](std::uint8_t* bytes) {
        Bytes8 in;
        std::memcpy(&in, bytes, sizeof in);
        Lanes8 v = __builtin_convertvector(in, Lanes8) * factor + offset;
        v = (v + (v >> 8)) >> 8;
        const Bytes8 out = __builtin_convertvector(v, Bytes8);
        std::memcpy(bytes, &out, sizeof out);
    };
    // The bounds in locals: stores through the row pointer could otherwise alias the members.
    const int x0 = clip_x0_, n = clip_x1_ - clip_x0_;
    for (int y = clip_y0_; y < clip_y1_; ++y) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(row(y) + x0);
        int x = 0;
        for (; x + 2 <= n; x += 2, bytes += 8) blend(bytes);
        if (x < n) {
            std::uint8_t last[8] = {};
            std::memcpy(last, bytes, 4);
            blend(last);
            std::memcpy(bytes, last, 4);
        }
    }
}

std::uint32_t PixelScreen::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_ && "pixel outside the screen");
    return row(y)[x] & 0xFFFFFF;
}

bool PixelScreen::same_pixels(const PixelScreen& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    const int w = width_;
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t *a = row(y), *b = other.row(y);
        // Equal bytes are the usual case; only rows that differ look at the unused byte.
        if (std::memcmp(a, b, static_cast<std::size_t>(w) * sizeof *a) == 0) continue;
        for (int x = 0; x < w; ++x)
            if (((a[x] ^ b[x]) & 0xFFFFFFu) != 0) return false;
    }
    return true;
}

Color PixelScreen::color_at(int x, int y) const {
    std::uint32_t p = pixel(x, y);
    return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
}

SoftwareScreen::SoftwareScreen(int width, int height)
    : PixelScreen(nullptr, 0, 0, 0),
      storage_(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0) {
    int w = std::max(width, 0), h = std::max(height, 0);
    retarget(storage_.data(), w, h, w * 4);
}

}  // namespace media
