// Frames drawn through the recording screen, which redraws and shows only what
// changed, against the same frames drawn whole: pixels equal after every frame, and
// only the changed parts shown. Also drawing under a clip against drawing without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "media/damage_screen.hpp"
#include "media/frame_record.hpp"
#include "media/pixel_screen.hpp"

namespace {

using media::Color;
using media::DamageScreen;
using media::FrameRecord;
using media::Image;
using media::Rect;
using media::SoftwareScreen;

constexpr int W = 120, H = 80;

std::string first_difference(const SoftwareScreen& a, const SoftwareScreen& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// A random frame as a list of draw calls, images included; `stable` images are the
// same objects from frame to frame, as a font's cached texts are.
class FrameMaker {
public:
    explicit FrameMaker(unsigned seed) : random_(seed) {
        for (int i = 0; i < 3; ++i) stable_.push_back(std::make_shared<const Image>(picture()));
    }

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    Color color() { return {std::uint8_t(between(0, 255)), std::uint8_t(between(0, 255)), std::uint8_t(between(0, 255))}; }
    Rect rect() { return {between(-20, W), between(-20, H), between(0, 40), between(0, 30)}; }

    Image picture() {
        Image image(between(1, 30), between(1, 20));
        for (auto& p : image.pixels) {
            const int kind = between(0, 3);
            const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint32_t>(between(1, 254));
            p = (alpha << 24) | static_cast<std::uint32_t>(between(0, 0xFFFFFF));
        }
        return image;
    }

    FrameRecord frame(bool open_with_fill) {
        FrameRecord ops;
        if (open_with_fill || between(0, 9) > 0) ops.push_back(fill(between(0, 2) == 0 ? color() : Color{240, 240, 230}));
        const int count = between(0, 12);
        for (int i = 0; i < count; ++i) ops.push_back(call());
        return ops;
    }

    media::DrawOp call() {
        media::DrawOp op;
        switch (between(0, 5)) {
            case 0: op.kind = media::DrawOp::Kind::FillRounded; break;
            case 1: op.kind = media::DrawOp::Kind::StrokeRounded; break;
            case 2:
            case 3: op.kind = media::DrawOp::Kind::Blit; break;
            case 4: op.kind = between(0, 6) == 0 ? media::DrawOp::Kind::BlendWhite : media::DrawOp::Kind::FillRounded; break;
            default: op.kind = between(0, 9) == 0 ? media::DrawOp::Kind::Fill : media::DrawOp::Kind::StrokeRounded; break;
        }
        op.rect = rect();
        op.color = color();
        op.radius = between(0, 30);
        op.line_width = between(0, 8);
        op.alpha = between(0, 255);
        if (op.kind == media::DrawOp::Kind::Blit) {
            op.image = between(0, 1) ? stable_[static_cast<std::size_t>(between(0, 2))]
                                     : std::make_shared<const Image>(picture());
            op.rect.width = op.image->width;
            op.rect.height = op.image->height;
        }
        return op;
    }

    // The next frame: mostly the last one with a few calls changed, moved, added or dropped.
    FrameRecord next(FrameRecord last) {
        if (between(0, 9) == 0) return frame(between(0, 1) == 1);
        const int changes = between(0, 3);
        // The opening fill stays; fresh frames bring the ones without it.
        for (int i = 0; i < changes && last.size() > 1; ++i) {
            const auto at = static_cast<std::size_t>(between(1, static_cast<int>(last.size()) - 1));
            switch (between(0, 3)) {
                case 0: last[at].rect.x += between(-5, 5); break;
                case 1: last[at].color = color(); break;
                case 2: last.erase(last.begin() + static_cast<std::ptrdiff_t>(at)); break;
                default: last.insert(last.begin() + static_cast<std::ptrdiff_t>(at), call()); break;
            }
        }
        return last;
    }

    static media::DrawOp fill(Color c) {
        media::DrawOp op;
        op.kind = media::DrawOp::Kind::Fill;
        op.color = c;
        return op;
    }

private:
    std::mt19937 random_;
    std::vector<std::shared_ptr<const Image>> stable_;
};

void draw(media::Screen& screen, const FrameRecord& ops) {
    for (const media::DrawOp& op : ops) op.replay(screen);
    screen.present();
}

struct Shown {
    std::vector<std::vector<Rect>> presents;
    bool fail_next = false;
    DamageScreen::Show callback() {
        return [this](const std::vector<Rect>& rects) {
            presents.push_back(rects);
            return !std::exchange(fail_next, false);
        };
    }
};

TEST(ClippedDrawing, InsideTheClipAsWithoutItAndNothingOutside) {
    FrameMaker maker(5);
    for (int round = 0; round < 300; ++round) {
        const FrameRecord ops = maker.frame(true);
        const Rect clip = maker.rect();
        SoftwareScreen whole(W, H), clipped(W, H);
        whole.fill({1, 2, 3});
        clipped.fill({1, 2, 3});
        draw(whole, ops);
        clipped.set_clip(clip);
        draw(clipped, ops);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint32_t expected = clip.collidepoint(x, y) ? whole.pixel(x, y) : 0x010203u;
                ASSERT_EQ(clipped.pixel(x, y), expected) << "round " << round << " at " << x << ", " << y;
            }
    }
}

TEST(DamageScreen, EveryFrameEqualsAWholeRedrawOfIt) {
    FrameMaker maker(17);
    SoftwareScreen kept(W, H), whole(W, H);
    Shown shown;
    DamageScreen screen(kept, shown.callback());
    FrameRecord ops = maker.frame(true);
    long shown_pixels = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        // Now and then the window system loses the picture or a present fails.
        if (frame % 97 == 50) screen.invalidate();
        if (frame % 131 == 70) shown.fail_next = true;
        // Both keep what they showed: a frame that does not cover the screen first draws over it.
        draw(screen, ops);
        draw(whole, ops);
        ASSERT_EQ(first_difference(kept, whole), "") << "frame " << frame;
        for (const Rect& r : screen.last_rects()) shown_pixels += static_cast<long>(r.width) * r.height;
        ops = maker.next(ops);
    }
    // Most frames change a small part: far fewer pixels shown than whole frames would be.
    EXPECT_LT(shown_pixels, 2000L * W * H / 2);
}

TEST(DamageScreen, UnchangedFrameIsNeitherDrawnNorShown) {
    SoftwareScreen kept(W, H);
    Shown shown;
    DamageScreen screen(kept, shown.callback());
    const auto text = std::make_shared<const Image>(Image(10, 5, 0xFF102030u));
    auto frame = [&](const Image& copy) {
        screen.fill({200, 200, 200});
        screen.fill_rounded_rect({10, 10, 40, 30}, {0, 90, 0}, 8);
        screen.blit_shared(text, 60, 20);
        screen.blit(copy, 80, 40);  // a plain blit of equal pixels is the same call
        screen.present();
    };
    frame(Image(4, 4, 0xFFAA0000u));
    ASSERT_EQ(shown.presents.size(), 1u);
    EXPECT_EQ(shown.presents[0], (std::vector<Rect>{{0, 0, W, H}})) << "the first frame is shown whole";
    kept.fill_rounded_rect({0, 0, 1, 1}, {1, 1, 1}, 0);  // a mark that a redraw would cover
    frame(Image(4, 4, 0xFFAA0000u));
    EXPECT_EQ(shown.presents.size(), 1u) << "an unchanged frame was shown";
    EXPECT_EQ(kept.pixel(0, 0), 0x010101u) << "an unchanged frame was drawn";

    screen.invalidate();
    frame(Image(4, 4, 0xFFAA0000u));
    ASSERT_EQ(shown.presents.size(), 2u);
    EXPECT_EQ(shown.presents[1], (std::vector<Rect>{{0, 0, W, H}})) << "after an expose the frame is shown whole";
    EXPECT_EQ(kept.pixel(0, 0), 0xC8C8C8u);

    frame(Image(4, 4, 0xFFAA0001u));
    ASSERT_EQ(shown.presents.size(), 3u);
    EXPECT_EQ(shown.presents[2], (std::vector<Rect>{{80, 40, 4, 4}})) << "only the changed image is shown";
}

// The summaries lay the white layer over the bare background: drawn as one fill of the
// blended colour, it must give the pixels that blending every pixel gives.
TEST(DamageScreen, WhiteLayerOverOneColourIsOneFill) {
    for (const Color c : {Color{252, 251, 245}, Color{0, 0, 0}, Color{1, 128, 254}})
        for (const int alpha : {1, 100, 222, 255}) {
            SoftwareScreen kept(8, 4), whole(8, 4);
            DamageScreen screen(kept, [](const std::vector<Rect>&) { return true; });
            screen.fill(c);
            screen.blend_white(alpha);
            screen.present();
            whole.fill(c);
            whole.blend_white(alpha);
            EXPECT_EQ(first_difference(kept, whole), "") << "alpha " << alpha;
            EXPECT_EQ(screen.last_frame().size(), 1u) << "the layer was kept as a pass over every pixel";
        }
}

TEST(ChangedRects, OnlyWhereTheFramesDiffer) {
    const media::Size size{W, H};
    auto op = [](media::DrawOp::Kind kind, Rect rect) {
        media::DrawOp o;
        o.kind = kind;
        o.rect = rect;
        o.radius = 10;
        o.line_width = 3;
        return o;
    };
    using K = media::DrawOp::Kind;
    const FrameRecord base = {FrameMaker::fill({1, 1, 1}), op(K::FillRounded, {0, 0, 50, 30}),
                              op(K::FillRounded, {60, 0, 50, 30}), op(K::StrokeRounded, {0, 0, 50, 30})};
    FrameRecord ring_moved = base;
    ring_moved[3].rect = {60, 0, 50, 30};
    FrameRecord swapped = {base[0], base[2], base[1], base[3]};
    FrameRecord no_fill(base.begin() + 1, base.end());
    FrameRecord white = base;
    white.push_back(op(K::BlendWhite, {}));
    white.back().alpha = 100;

    struct Case {
        const char* what;
        const FrameRecord& after;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"the same frame", base, {}},
        // Only the two rings' bands: max(radius, line width) wide along each side.
        {"a ring moved between two buttons", ring_moved,
         {{0, 0, 50, 10}, {0, 20, 50, 10}, {0, 10, 10, 10}, {40, 10, 10, 10},
          {60, 0, 50, 10}, {60, 20, 50, 10}, {60, 10, 10, 10}, {100, 10, 10, 10}}},
        {"two calls in the other order", swapped, {{60, 0, 50, 30}, {0, 0, 50, 30}}},
        {"a frame that does not cover the screen first", no_fill, {{0, 0, W, H}}},
        {"a layer over the whole screen", white, {{0, 0, W, H}}},
    };
    for (const Case& c : cases) EXPECT_EQ(media::changed_rects(base, c.after, size), c.expected) << c.what;
}

}  // namespace
