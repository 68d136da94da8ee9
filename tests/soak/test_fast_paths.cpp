// The shortcuts taken for speed must draw exactly what the plain algorithms draw:
// rounded fills and outlines against a per-pixel reference of 8 x 8 samples on random
// shapes (clipped, tiny, with radii too large, with lines wider than the radius), blits
// (clipped, with and without ink spans) against per-pixel blending, and cached text
// renderings against fresh ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"

namespace media {
namespace {

// The rasteriser's rules, one pixel at a time: a pixel's coverage is the share of its
// 8 x 8 sample points (at odd sixteenths) inside the rounded rectangle.
struct Reference {
    // Left and top edges belong to the shape, right and bottom ones do not. With a corner at 0, 0
    // and radius 2, rr is 32 and the centre 32, 32: sample 1, 1 gives 31² + 31² = 1922, not below
    // 1024, so it is outside; sample 11, 11 gives 882 and is inside.
    static bool inside(const Rect& r, int radius, long long sx, long long sy) {
        // Sample coordinates in sixteenths of a pixel.
        const long long x0 = r.x * 16LL, y0 = r.y * 16LL, x1 = r.right() * 16LL, y1 = r.bottom() * 16LL;
        if (sx < x0 || sx >= x1 || sy < y0 || sy >= y1) return false;
        const long long rr = radius * 16LL;
        // The nearest point of the area between the corner centres. Equality on either axis means
        // the sample is in no corner square. This needs a radius of at most half the shorter side,
        // or the two limits would cross.
        const long long cx = sx < x0 + rr ? x0 + rr : sx >= x1 - rr ? x1 - rr : sx;
        const long long cy = sy < y0 + rr ? y0 + rr : sy >= y1 - rr ? y1 - rr : sy;
        if (cx == sx || cy == sy) return true;
        return (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) < rr * rr;
    }
    // A negative radius becomes 0 and one too large half the shorter side, so a 50 x 20 shape gets
    // at most 10. The inner std::max keeps the upper bound from falling below 0, which std::clamp
    // does not allow.
    static int radius_for(const Rect& r, int radius) {
        return std::clamp(radius, 0, std::max(std::min(r.width, r.height) / 2, 0));
    }
    // Returns 0 to 64, with samples at 1, 3, up to 15 sixteenths in each direction, so none lies
    // on a pixel edge.
    static int samples(const Rect& r, int radius, int px, int py) {
        int count = 0;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) count += inside(r, radius, px * 16LL + 2 * i + 1, py * 16LL + 2 * j + 1);
        return count;
    }
    // Blends each channel and divides by 255 with rounding through shifts. For 200 over 100 at
    // alpha 128, v is 38428 and the result 150. The top byte stays 0.
    static std::uint32_t mix(std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
            std::uint32_t v = s * a + d * (255 - a) + 128;
            out |= ((v + (v >> 8)) >> 8) << shift;
        }
        return out;
    }
    static void put(std::vector<std::uint32_t>& px, int w, int x, int y, std::uint32_t value, int samples) {
        // Rounds the share of 64 samples to an alpha: 1 gives 4, 32 gives 128 and 64 gives 255.
        const unsigned alpha = static_cast<unsigned>((samples * 255 + 32) / 64);
        if (alpha == 0) return;
        std::uint32_t& d = px[static_cast<std::size_t>(y) * w + x];
        d = alpha >= 255 ? value : mix(value, d, alpha);
    }
};

std::uint32_t pack(Color c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

// Even rounds fill and odd rounds outline. The fixed seed repeats the same shapes on each run, so
// a failure can be reproduced.
TEST(FastPaths, RoundedShapesMatchThePerPixelReference) {
    constexpr int W = 160, H = 120;
    std::mt19937 random(7);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        // Sizes may be 0 and positions negative, so empty shapes and shapes cut by the screen's
        // edges occur too.
        const Rect rect{between(-40, W - 10), between(-40, H - 10), between(0, 150), between(0, 110)};
        const int radius = between(-2, 70);
        const int line = between(0, 30);
        const bool outline = round % 2 == 1;
        const Color color{static_cast<std::uint8_t>(between(0, 255)), static_cast<std::uint8_t>(between(0, 255)),
                          static_cast<std::uint8_t>(between(0, 255))};

        SoftwareScreen screen(W, H);
        screen.fill({250, 250, 245});
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(W) * H, pack({250, 250, 245}));
        if (outline) {
            screen.stroke_rounded_rect(rect, color, radius, line);
        } else {
            screen.fill_rounded_rect(rect, color, radius);
        }

        const int r = Reference::radius_for(rect, radius);
        const Rect inner{rect.x + line, rect.y + line, rect.width - 2 * line, rect.height - 2 * line};
        // The lines from both sides meet and leave no hole: at width 50, a line of 25 gives an
        // inner width of 0.
        const bool solid = outline && (inner.width <= 0 || inner.height <= 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int samples = Reference::samples(rect, r, x, y);
                if (outline && line <= 0) samples = 0;
                // The hole lies inside the outer shape and uses the same sample points, so the
                // difference counts the samples in the ring. Subtracting before the conversion to
                // alpha rounds once. The hole's radius shrinks with the line, down to square
                // corners.
                if (outline && line > 0 && !solid) samples -= Reference::samples(inner, std::max(r - line, 0), x, y);
                Reference::put(expected, W, x, y, pack(color), samples);
            }

        // The whole screen is compared, so paint spilled outside the shape fails as well.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(screen.pixel(x, y), expected[static_cast<std::size_t>(y) * W + x])
                    << (outline ? "outline" : "fill") << " of (" << rect.x << ", " << rect.y << ", " << rect.width
                    << ", " << rect.height << ") radius " << radius << " line " << line << " at " << x << ", " << y;
    }
}

TEST(FastPaths, BlitsMatchPerPixelBlending) {
    constexpr int W = 64, H = 40;
    std::mt19937 random(11);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Clear pixels get random colours too, so a blit that lets their colour through shows up.
    auto pixel_of = [&](std::uint32_t alpha) { return (alpha << 24) | static_cast<std::uint32_t>(between(0, 0xFFFFFF)); };
    for (int round = 0; round < 400; ++round) {
        // Rows as in rendered text: wholly clear, ink in one stretch (clear pixels with
        // colour around it), wholly opaque, or mostly clear pixels with runs of every length.
        Image image(between(1, 50), between(1, 30));
        for (int y = 0; y < image.height; ++y) {
            // The stretch runs from a up to but not including b, and may be empty when both are
            // equal.
            const int kind = between(0, 3), a = between(0, image.width), b = between(a, image.width);
            for (int x = 0; x < image.width; ++x) {
                const int pick = between(0, 9);
                std::uint32_t alpha = pick < 6 ? 0 : pick < 8 ? static_cast<std::uint32_t>(between(1, 254)) : 255;
                if (kind == 0 || (kind == 1 && (x < a || x >= b))) alpha = 0;
                if (kind == 2) alpha = 255;
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = pixel_of(alpha);
            }
        }
        // Half the images carry their ink spans, as text renderings do.
        if (round % 2 == 1) {
            find_ink(image);
            for (int y = 0; y < image.height; ++y) {
                int first = image.width, last = 0;
                for (int x = 0; x < image.width; ++x) {
                    if ((image.at(x, y) >> 24) == 0) continue;
                    first = std::min(first, x);
                    last = x + 1;
                }
                const InkSpan& ink = image.ink[static_cast<std::size_t>(y)];
                // In a row without ink last - first is negative and counts as 0. Just the length
                // is compared then, since an empty span may start anywhere.
                ASSERT_EQ(ink.last - ink.first, std::max(last - first, 0)) << "row " << y;
                if (last > first) {
                    ASSERT_EQ(ink.first, first) << "row " << y;
                }
            }
        }
        // At the far limits the image lies wholly off the screen, where nothing may be drawn.
        const int at_x = between(-30, W), at_y = between(-20, H);
        // Every third blit is clipped to a random rectangle, partly off the screen at times.
        const bool clipped = round % 3 == 0;
        const Rect clip{between(-8, W), between(-8, H), between(0, W), between(0, H)};
        SoftwareScreen screen(W, H);
        std::vector<std::uint32_t> expected(static_cast<std::size_t>(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // A background that changes from pixel to pixel reveals ink written or left out at
                // the wrong place, which a plain one could hide.
                const std::uint32_t value = static_cast<std::uint32_t>(x * 2654435761u + y * 40503u) & 0xFFFFFF;
                expected[static_cast<std::size_t>(y) * W + x] = value;
                screen.fill_rounded_rect({x, y, 1, 1}, {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)}, 0);
            }
        // Set after the background is painted, or the clip would cut that as well.
        if (clipped) screen.set_clip(clip);
        screen.blit(image, at_x, at_y);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int sx = at_x + x, sy = at_y + y;
                if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
                if (clipped && (sx < clip.x || sy < clip.y || sx >= clip.right() || sy >= clip.bottom())) continue;
                const std::uint32_t s = image.at(x, y), a = s >> 24;
                std::uint32_t& d = expected[static_cast<std::size_t>(sy) * W + sx];
                // Opaque pixels replace the background without its alpha byte, clear ones leave it
                // alone, and the rest are blended.
                if (a == 255) d = s & 0xFFFFFF;
                else if (a != 0) d = Reference::mix(s, d, a);
            }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(screen.pixel(x, y), expected[static_cast<std::size_t>(y) * W + x])
                    << "image " << image.width << " x " << image.height << " at " << at_x << ", " << at_y
                    << (image.ink.empty() ? "" : " with ink spans") << (clipped ? " clipped" : "");
    }
}

// One font is kept through both passes while each expected image comes from a newly opened one.
// 300 texts in two colours make 600 renderings per pass, so the second pass asks for each again
// after 599 others.
TEST(FastPaths, CachedTextRenderingsEqualFreshOnes) {
    SdlBackend backend;
    const auto font = backend.open_builtin_font(34);
    // More texts than the cache keeps, each asked for again after others came in between.
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("점수 " + std::to_string(i) + " / 100");
    const Color colors[] = {{52, 52, 48}, {206, 100, 84}};
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& text : texts) {
            for (const Color color : colors) {
                const auto fresh = backend.open_builtin_font(34);
                const Image expected = fresh->render(text, color);
                const Image cached = font->render(text, color);
                ASSERT_EQ(cached.width, expected.width) << text;
                ASSERT_EQ(cached.height, expected.height) << text;
                // Comparing whole pixel vectors also catches a rendering returned for the wrong
                // colour, which the sizes alone would miss.
                ASSERT_EQ(cached.pixels, expected.pixels) << text << " in pass " << pass;
            }
        }
    }
    EXPECT_TRUE(font->render("", {0, 0, 0}).empty());
}

}  // namespace
}  // namespace media
