// The in-memory screen's pixels at edges, corners and insides of rounded shapes,
// its blending arithmetic, clipping, foreign pitches, and the smoothing scaler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/image.hpp"
#include "media/pixel_screen.hpp"

namespace {

using media::Color;
using media::Image;
using media::Rect;
using media::SoftwareScreen;

// The three colours differ in every channel, so a pixel holding the wrong one can't pass for
// another.
constexpr Color BACKGROUND{10, 20, 30};
constexpr Color PAINT{250, 140, 0};
constexpr Color INSIDE{60, 200, 90};

// Geometry oracle, independent of the rasteriser: a rounded rectangle is its core
// rectangle grown by a disc of radius r, so a pixel square lies inside it when all
// four of its corners are within r of the core, and misses it when the whole square
// is at least r away from the core.
struct RoundedShape {
    double x0, y0, x1, y1, r;

    static RoundedShape of(const Rect& rect, int radius) {
        // The limit is an integer division, so a 41x23 rectangle asked for radius 100 gets 11, not
        // 11.5. A negative radius becomes 0.
        double r = std::clamp(radius, 0, std::min(rect.width, rect.height) / 2);
        return {double(rect.x), double(rect.y), double(rect.right()), double(rect.bottom()), r};
    }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Distance from a box to the core rectangle, which is the shape shrunk by r on each side. An
    // axis on which the two overlap contributes 0. Passing the same point twice makes it a point
    // distance.
    double core_distance(double px0, double py0, double px1, double py1) const {
        double dx = std::max({0.0, (x0 + r) - px1, px0 - (x1 - r)});
        double dy = std::max({0.0, (y0 + r) - py1, py0 - (y1 - r)});
        return std::hypot(dx, dy);
    }
    bool holds_pixel(int px, int py) const {
        if (empty()) return false;
        // Testing the four corners is enough because the shape is convex. The small tolerance lets
        // a corner lying exactly on the arc count as inside despite rounding.
        for (double cx : {double(px), px + 1.0})
            for (double cy : {double(py), py + 1.0})
                if (core_distance(cx, cy, cx, cy) > r + 1e-9) return false;
        return true;
    }
    bool misses_pixel(int px, int py) const {
        if (empty() || px + 1 <= x0 || px >= x1 || py + 1 <= y0 || py >= y1) return true;
        // The r > 0 test is needed for square corners: there the distance is 0 for every pixel
        // inside, and 0 >= 0 - 1e-9 would call them all missed. Beyond that, a square that only
        // touches the arc counts as missed.
        return r > 0 && core_distance(px, py, px + 1.0, py + 1.0) >= r - 1e-9;
    }
};

bool between(Color c, Color a, Color b) {
    // Takes the smaller and larger end per channel because a blend can run either way: from
    // BACKGROUND to PAINT red rises from 10 to 250 while blue falls from 30 to 0.
    auto in = [](int v, int p, int q) { return std::min(p, q) <= v && v <= std::max(p, q); };
    return in(c.r, a.r, b.r) && in(c.g, a.g, b.g) && in(c.b, a.b, b.b);
}

std::string at(int x, int y) { return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Every pixel of a screen must be: PAINT where the band between outer and inner
// covers it wholly, the colour underneath where the band misses it, a blend of the
// two elsewhere. `under` tells what was underneath each pixel.
template <typename Under>
void expect_band(const SoftwareScreen& screen, const RoundedShape& outer, const RoundedShape& inner, Under under) {
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            Color got = screen.color_at(x, y), below = under(x, y);
            // Pixels cut by either edge satisfy neither condition, so they need only lie between
            // the two colours. The exact coverage value is left open.
            bool misses = outer.misses_pixel(x, y) || inner.holds_pixel(x, y);
            bool covers = outer.holds_pixel(x, y) && inner.misses_pixel(x, y);
            if (misses) {
                ASSERT_EQ(got, below) << at(x, y) << " should be untouched";
            } else if (covers) {
                ASSERT_EQ(got, PAINT) << at(x, y) << " should be painted";
            } else {
                ASSERT_TRUE(between(got, PAINT, below)) << at(x, y) << " should be a blend";
            }
        }
}

struct ShapeCase {
    Rect rect;
    int radius;
    int line_width;
};

const std::vector<ShapeCase> SHAPES = {
    {{10, 8, 60, 40}, 0, 1},     {{10, 8, 60, 40}, 12, 3},   {{5, 5, 80, 30}, 20, 2},
    {{6, 4, 41, 23}, 100, 4},    {{3, 3, 1, 1}, 5, 1},       {{12, 9, 20, 20}, 10, 10},
    {{2, 2, 70, 44}, 18, 4},     {{4, 6, 33, 17}, 7, 12},    {{8, 8, 50, 50}, 3, 6},
    {{1, 1, 13, 13}, -4, 2},
};

TEST(PixelScreen, FillWritesXrgbEverywhere) {
    SoftwareScreen screen(7, 5);
    screen.fill({1, 2, 3});
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte reads as 0.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(screen.pixel(x, y), 0x010203u) << at(x, y);
    EXPECT_EQ(screen.color_at(6, 4), (Color{1, 2, 3}));
}

TEST(PixelScreen, FilledRoundedRectMatchesGeometry) {
    for (const ShapeCase& c : SHAPES) {
        SCOPED_TRACE("rect " + std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height) + " radius " +
                     std::to_string(c.radius));
        SoftwareScreen screen(96, 64);
        screen.fill(BACKGROUND);
        screen.fill_rounded_rect(c.rect, PAINT, c.radius);
        // A zero-sized inner shape holds no pixel and misses every one, so the band becomes the
        // whole filled shape and the same helper serves both tests.
        expect_band(screen, RoundedShape::of(c.rect, c.radius), RoundedShape{0, 0, 0, 0, 0},
                    [](int, int) { return BACKGROUND; });
    }
}

TEST(PixelScreen, OutlineMatchesGeometryAndKeepsInside) {
    for (const ShapeCase& c : SHAPES) {
        SCOPED_TRACE("rect " + std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height) + " radius " +
                     std::to_string(c.radius) + " line " + std::to_string(c.line_width));
        SoftwareScreen screen(96, 64);
        screen.fill(BACKGROUND);
        // The inside carries its own colour first, so that "untouched" is visible.
        screen.fill_rounded_rect(c.rect, INSIDE, 0);
        screen.stroke_rounded_rect(c.rect, PAINT, c.radius, c.line_width);
        RoundedShape outer = RoundedShape::of(c.rect, c.radius);
        int lw = c.line_width;
        // Inner and outer arcs share their centres, so the radius shrinks by the line width: 12
        // with a line of 3 leaves 9. Once the line is as thick as the radius, the inner corners
        // are square. An inner shape without area counts as empty, and the outline then fills
        // everything.
        RoundedShape inner{outer.x0 + lw, outer.y0 + lw, outer.x1 - lw, outer.y1 - lw, std::max(outer.r - lw, 0.0)};
        expect_band(screen, outer, inner, [&](int x, int y) { return c.rect.collidepoint(x, y) ? INSIDE : BACKGROUND; });
    }
}

TEST(PixelScreen, OutlineIsLineWidthThickOnStraightParts) {
    const Rect rect{10, 8, 70, 44};
    SoftwareScreen screen(96, 64);
    screen.fill(BACKGROUND);
    screen.stroke_rounded_rect(rect, PAINT, 12, 3);
    const int mid_x = rect.centerx(), mid_y = rect.centery();
    // Along the middle of each side: three painted pixels, background on either side.
    std::vector<Color> top, left, bottom, right;
    // Offset -1 is the pixel just outside, 0 to 2 are the line, and 3 is the first pixel inside.
    // right() and bottom() lie one past the last pixel, hence the extra -1 on those sides.
    for (int d = -1; d <= 3; ++d) {
        top.push_back(screen.color_at(mid_x, rect.y + d));
        left.push_back(screen.color_at(rect.x + d, mid_y));
        bottom.push_back(screen.color_at(mid_x, rect.bottom() - 1 - d));
        right.push_back(screen.color_at(rect.right() - 1 - d, mid_y));
    }
    const std::vector<Color> expected{BACKGROUND, PAINT, PAINT, PAINT, BACKGROUND};
    EXPECT_EQ(top, expected);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(bottom, expected);
    EXPECT_EQ(right, expected);
    // The rounded corner leaves the very corner pixel alone.
    EXPECT_EQ(screen.color_at(rect.x, rect.y), BACKGROUND);
    EXPECT_EQ(screen.color_at(rect.right() - 1, rect.bottom() - 1), BACKGROUND);
}

TEST(PixelScreen, CornersAreMirrorImages) {
    const Rect rect{5, 7, 61, 37};
    // A width of 0 is this test's own mark for the filled shape and isn't passed to the drawing
    // call.
    for (int line_width : {0, 2, 5}) {
        SoftwareScreen screen(72, 50);
        screen.fill(BACKGROUND);
        if (line_width == 0) screen.fill_rounded_rect(rect, PAINT, 15);
        else screen.stroke_rounded_rect(rect, PAINT, 15, line_width);
        // Sixteen pixels cover the whole corner of radius 15 plus one row and column of the
        // straight sides.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                Color tl = screen.color_at(rect.x + i, rect.y + j);
                ASSERT_EQ(tl, screen.color_at(rect.right() - 1 - i, rect.y + j)) << i << "," << j;
                ASSERT_EQ(tl, screen.color_at(rect.x + i, rect.bottom() - 1 - j)) << i << "," << j;
                ASSERT_EQ(tl, screen.color_at(rect.right() - 1 - i, rect.bottom() - 1 - j)) << i << "," << j;
                // Swapping i and j mirrors the corner along its diagonal, so horizontal and
                // vertical edges must be smoothed alike.
                ASSERT_EQ(tl, screen.color_at(rect.x + j, rect.y + i)) << i << "," << j;
            }
    }
}

TEST(PixelScreen, OversizedRadiusIsReducedToHalfTheSmallerSide) {
    struct Case {
        Rect rect;
        int asked, fitted;
    };
    // The halves are rounded down: 20 gives 10, 21 also gives 10, and 14 gives 7. Two cases ask
    // for just one pixel too many, where a missing reduction would be hard to see by eye.
    for (const Case& c : std::vector<Case>{{{4, 4, 40, 20}, 100, 10}, {{4, 4, 21, 33}, 11, 10}, {{4, 4, 14, 14}, 8, 7}}) {
        SoftwareScreen asked(50, 40), fitted(50, 40);
        asked.fill(BACKGROUND);
        fitted.fill(BACKGROUND);
        asked.fill_rounded_rect(c.rect, PAINT, c.asked);
        fitted.fill_rounded_rect(c.rect, PAINT, c.fitted);
        // The outline goes over the filled shape in a second colour, so both drawing calls have to
        // reduce the radius in the same way.
        asked.stroke_rounded_rect(c.rect, INSIDE, c.asked, 3);
        fitted.stroke_rounded_rect(c.rect, INSIDE, c.fitted, 3);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) ASSERT_EQ(asked.pixel(x, y), fitted.pixel(x, y)) << at(x, y);
    }
}

// Drawing partly off the screen must give exactly the visible part of the same
// drawing on a larger screen.
TEST(PixelScreen, ClippedDrawingMatchesTheVisiblePart) {
    constexpr int W = 40, H = 30, M = 25;  // M: margin of the larger screen on every side
    Image picture(30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            picture.pixels[y * 30 + x] = (std::uint32_t(x * 8) << 24) | (std::uint32_t(y * 12) << 16) | 0x4080u;
    // These stick out at the top left, at the bottom right, and on both sides at once. The last
    // lies wholly outside and must leave the screen as it was.
    const std::vector<Rect> rects{{-12, -9, 36, 28}, {25, 18, 40, 30}, {-20, 5, 100, 10}, {-60, -60, 30, 30}};
    for (const Rect& r : rects) {
        SoftwareScreen small(W, H), large(W + 2 * M, H + 2 * M);
        small.fill(BACKGROUND);
        large.fill(BACKGROUND);
        const Rect shifted{r.x + M, r.y + M, r.width, r.height};
        small.fill_rounded_rect(r, INSIDE, 11);
        large.fill_rounded_rect(shifted, INSIDE, 11);
        small.stroke_rounded_rect(r, PAINT, 9, 4);
        large.stroke_rounded_rect(shifted, PAINT, 9, 4);
        small.blit(picture, r.x, r.y);
        large.blit(picture, shifted.x, shifted.y);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(small.pixel(x, y), large.pixel(x + M, y + M)) << at(x, y);
    }
}

TEST(PixelScreen, ForeignMemoryKeepsRowPadding) {
    constexpr int W = 6, H = 4, PITCH = 9;  // pixels per row in memory
    std::vector<std::uint32_t> memory(PITCH * H, 0xDEADBEEFu);
    // The last argument is the row length in bytes, so the nine pixels are multiplied by 4.
    media::PixelScreen screen(memory.data(), W, H, PITCH * 4);
    screen.fill({0, 0, 0});
    screen.fill_rounded_rect({-3, -3, 20, 20}, {9, 9, 9}, 4);
    screen.blend_white(222);
    // The picture is ten pixels wide, wider than the nine of a row in memory, so a missing clip
    // would spill over the padding into the next row. Being opaque, it also replaces everything
    // drawn before, which leaves one value to expect.
    Image opaque(W + 4, H, 0xFF112233u);
    screen.blit(opaque, 0, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < PITCH; ++x) {
            // Only the colour bits of visible pixels are compared, while the padding must keep all
            // 32 bits.
            if (x < W) ASSERT_EQ(memory[y * PITCH + x] & 0xFFFFFF, 0x112233u) << at(x, y);
            else ASSERT_EQ(memory[y * PITCH + x], 0xDEADBEEFu) << at(x, y);
        }
    EXPECT_EQ(screen.pixel(W - 1, H - 1), 0x112233u);
}

TEST(PixelScreen, BlitBlendsStraightAlphaWithRounding) {
    // Row y holds destination grey y; column a holds alpha a over source channels (s, 255 - s, 37).
    for (int s : {0, 77, 255}) {
        SoftwareScreen screen(256, 256);
        for (int y = 0; y < 256; ++y) screen.fill_rounded_rect({0, y, 256, 1}, {std::uint8_t(y), std::uint8_t(y), std::uint8_t(y)}, 0);
        Image row(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int a = 0; a < 256; ++a)
                row.pixels[y * 256 + a] = (std::uint32_t(a) << 24) | (std::uint32_t(s) << 16) |
                                          (std::uint32_t(255 - s) << 8) | 37u;
        screen.blit(row, 0, 0);
        for (int d = 0; d < 256; ++d)
            for (int a = 0; a < 256; ++a) {
                // The nearest whole number is required. Source 77 at alpha 128 over 10 gives (9856
                // + 1270) / 255 = 43.6, so 44. An exact half can't occur because 255 is odd, so
                // the direction in which halves round doesn't matter.
                auto expect = [&](int src) { return int(std::lround((src * a + d * (255 - a)) / 255.0)); };
                Color got = screen.color_at(a, d);
                ASSERT_EQ(got, (Color{std::uint8_t(expect(s)), std::uint8_t(expect(255 - s)), std::uint8_t(expect(37))}))
                    << "alpha " << a << " over " << d << " source " << s;
            }
    }
}

TEST(PixelScreen, BlitOfAnEmptyImageDrawsNothing) {
    SoftwareScreen screen(4, 4);
    screen.fill(BACKGROUND);
    // The first picture has a height but no width, the second has neither.
    screen.blit(Image(0, 12), 1, 1);
    screen.blit(Image(), 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(screen.color_at(x, y), BACKGROUND);
}

TEST(PixelScreen, WhiteLayerBlendsEveryPixel) {
    SoftwareScreen screen(3, 2);
    screen.fill({0, 0, 0});
    // Covers columns 1 and 2 only, so column 0 stays black and shows the strength of the layer
    // itself, 222.
    screen.fill_rounded_rect({1, 0, 2, 2}, {255, 100, 31}, 0);
    screen.blend_white(222);
    // round((255 * 222 + c * 33) / 255) per channel
    EXPECT_EQ(screen.color_at(0, 0), (Color{222, 222, 222}));
    EXPECT_EQ(screen.color_at(0, 1), (Color{222, 222, 222}));
    // For the channel value 100 this is (56610 + 3300) / 255 = 234.9, so 235; for 31 it comes to
    // 226. A channel already at 255 stays there.
    EXPECT_EQ(screen.color_at(2, 1), (Color{255, 235, 226}));
    // The two ends of the range are exact: strength 0 changes nothing and 255 gives pure white.
    screen.blend_white(0);
    EXPECT_EQ(screen.color_at(2, 1), (Color{255, 235, 226}));
    screen.blend_white(255);
    EXPECT_EQ(screen.color_at(0, 0), (Color{255, 255, 255}));
}

// The values aren't masked, so each must lie in 0 to 255 or it would run into the neighbouring
// channel.
std::uint32_t argb(int a, int r, int g, int b) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

// The pixels are listed row by row from the top and must number w * h, since they replace the
// buffer the constructor made.
Image image_of(int w, int h, std::vector<std::uint32_t> pixels) {
    Image img(w, h);
    img.pixels = std::move(pixels);
    return img;
}

TEST(ScaleSmooth, AveragesAreasAndWeighsPartialPixels) {
    struct Case {
        const char* name;
        Image source;
        int width, height;
        std::vector<std::uint32_t> expected;
    };
    const std::uint32_t W = argb(255, 255, 255, 255), K = argb(255, 0, 0, 0);
    // Colours are averaged with area times alpha as their weight, alpha with area alone. In the
    // partial case the first target pixel takes all of 0 and half of 90: 45 / 1.5 = 30. In the
    // alpha case the alpha is (255 + 51) / 2 = 153 and red is 200 * 255 / 306 = 166.7, so 167.
    // When every weight is 0 the result is 0, with no division. Growing from 3 to 4 gives each
    // target pixel 0.75 of a source pixel; the second holds 0.25 black and 0.5 white, hence 170.
    const std::vector<Case> cases{
        {"checkerboard halves to grey", image_of(4, 2, {W, K, W, K, K, W, K, W}), 2, 1,
         {argb(255, 128, 128, 128), argb(255, 128, 128, 128)}},
        // Each target pixel covers one and a half source pixels.
        {"partial weights", image_of(3, 1, {argb(255, 0, 0, 0), argb(255, 90, 90, 90), argb(255, 180, 180, 180)}), 2,
         1, {argb(255, 30, 30, 30), argb(255, 150, 150, 150)}},
        {"transparent neighbour keeps the colour",
         image_of(2, 1, {argb(255, 255, 0, 0), argb(0, 0, 255, 0)}), 1, 1, {argb(128, 255, 0, 0)}},
        {"alpha weighs the colours",
         image_of(2, 1, {argb(255, 200, 0, 0), argb(51, 0, 0, 200)}), 1, 1, {argb(153, 167, 0, 33)}},
        {"all transparent", image_of(2, 2, {0, argb(0, 255, 255, 255), 0, 0}), 1, 1, {0}},
        {"growing repeats pixels", image_of(2, 1, {argb(255, 1, 2, 3), argb(9, 4, 5, 6)}), 4, 1,
         {argb(255, 1, 2, 3), argb(255, 1, 2, 3), argb(9, 4, 5, 6), argb(9, 4, 5, 6)}},
        {"growing by a third blends at seams", image_of(3, 1, {K, W, K}), 4, 1,
         {K, argb(255, 170, 170, 170), argb(255, 170, 170, 170), K}},
    };
    for (const Case& c : cases) {
        Image out = media::scale_smooth(c.source, c.width, c.height);
        EXPECT_EQ(out.width, c.width) << c.name;
        EXPECT_EQ(out.height, c.height) << c.name;
        EXPECT_EQ(out.pixels, c.expected) << c.name;
    }
}

TEST(ScaleSmooth, UniformPictureKeepsItsColourAtAnyRatio) {
    const std::uint32_t colour = argb(200, 13, 170, 99);
    Image source(37, 23, colour);
    // The sizes include shrinking by uneven ratios, a loss of one pixel, the same size, growth,
    // and a single pixel. Weighting by alpha and dividing again must return the exact colour each
    // time, without rounding drift.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{5, 3}, {36, 22}, {37, 23}, {80, 51}, {1, 1}}) {
        Image out = media::scale_smooth(source, w, h);
        // Checked first because the loop below would pass on an empty picture.
        ASSERT_EQ(out.pixels.size(), std::size_t(w) * h);
        for (std::uint32_t p : out.pixels) ASSERT_EQ(p, colour) << w << "x" << h;
    }
}

TEST(ScaleSmooth, EmptyInputsGiveEmptyOrTransparentPictures) {
    // A target side of zero or less gives an empty picture. An empty source with a valid target
    // size instead gives a picture of that size with all pixels 0.
    EXPECT_TRUE(media::scale_smooth(Image(4, 4, 0xFFFFFFFFu), 0, 3).empty());
    EXPECT_TRUE(media::scale_smooth(Image(4, 4, 0xFFFFFFFFu), 3, -1).empty());
    Image from_nothing = media::scale_smooth(Image(), 2, 2);
    EXPECT_EQ(from_nothing.width, 2);
    EXPECT_EQ(from_nothing.pixels, std::vector<std::uint32_t>(4, 0));
}

}  // namespace
