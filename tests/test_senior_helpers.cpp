// Panels, buttons, word wrap and grids, drawn on an in-memory screen with a real
// Korean TrueType font opened through the desktop backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "senior_helpers.hpp"

namespace {

using kelmiro::draw_button;
using kelmiro::draw_panel;
using kelmiro::draw_wrapped_text;
using kelmiro::get_grid_rects;
using kelmiro::wrap_text;
using media::Color;
using media::Rect;
using Lines = std::vector<std::string>;

// The four colours differ from one another, so a single pixel read is enough to tell background,
// filling and border apart.
constexpr Color BACK{240, 236, 228};
constexpr Color FILL{255, 255, 255};
constexpr Color BORDER{70, 70, 70};
constexpr Color TEXT{20, 20, 120};

// Remembers where each image went, so text placement can be read off exactly.
class TracingScreen : public media::SoftwareScreen {
public:
    // Holds the image by value, because the one handed to blit may be a temporary that is gone by
    // the time a test looks at it.
    struct Placed {
        media::Image image;
        int x, y;
    };
    using SoftwareScreen::SoftwareScreen;
    // Notes the call and then passes it on, so a test can check both the exact position and the
    // resulting pixels. Shapes drawn by the panel add no entry, which the button test relies on
    // when it expects exactly one.
    void blit(const media::Image& image, int x, int y) override {
        placed.push_back({image, x, y});
        SoftwareScreen::blit(image, x, y);
    }
    std::vector<Placed> placed;
};

// The loop takes its bounds from `a` alone, so callers must pass two screens of the same size. It
// stops at the first differing pixel.
bool same_pixels(const media::PixelScreen& a, const media::PixelScreen& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

class WithFont : public ::testing::Test {
protected:
    // Opens the font once for the whole suite. `release()` takes it out of its smart pointer, so
    // from here on the fixture owns it and TearDownTestSuite must delete it.
    static void SetUpTestSuite() {
        backend_ = new media::SdlBackend();
        font_ = backend_->open_font_file("/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 32).release();
    }
    // The font goes before the backend that opened it, the reverse of the order in which they were
    // made.
    static void TearDownTestSuite() {
        delete font_;
        delete backend_;
    }
    // A fatal failure in SetUp keeps the test body from running, so `font()` never dereferences a
    // null pointer in a test.
    void SetUp() override { ASSERT_NE(font_, nullptr) << "NanumGothic (Debian package fonts-nanum) is needed"; }

    const media::Font& font() const { return *font_; }
    // Widths are taken from the font itself instead of being written as pixel numbers, so the
    // wrapping tests state their limits relative to real text.
    int width_of(const std::string& text) const { return font_->size(text).width; }

private:
    static inline media::SdlBackend* backend_ = nullptr;
    static inline media::Font* font_ = nullptr;
};

TEST(GetGridRects, CutsTheAreaIntoRowMajorCells) {
    struct Case {
        std::string what;
        Rect area;
        int count, columns;
        std::optional<int> item_height;
        int gap;
        std::vector<Rect> expected;
    };
    // A cell gets what is left after the gaps, divided in whole numbers. In the first case the
    // width is (1000 - 16) / 2 = 492 and the second column starts at 100 + 492 + 16 = 608; the
    // height is (400 - 16) / 2 = 192. Three items in two columns need two rows, so there (51 - 10)
    // / 2 = 20 with the half pixel dropped. A given item height is used as it is, even when 80
    // exceeds the area's 50.
    const std::vector<Case> cases{
        {"two by two, default gap", {100, 200, 1000, 400}, 4, 2, std::nullopt, 16,
         {{100, 200, 492, 192}, {608, 200, 492, 192}, {100, 408, 492, 192}, {608, 408, 492, 192}}},
        {"three in two columns: two rows, the last one half full", {0, 0, 101, 51}, 3, 2, std::nullopt, 10,
         {{0, 0, 45, 20}, {55, 0, 45, 20}, {0, 30, 45, 20}}},
        {"given item height", {10, 20, 300, 50}, 3, 3, 80, 0, {{10, 20, 100, 80}, {110, 20, 100, 80}, {210, 20, 100, 80}}},
        {"fewer items than columns keep the column width", {0, 0, 332, 90}, 1, 3, std::nullopt, 16,
         {{0, 0, 100, 90}}},
        {"one column", {5, 5, 50, 100}, 3, 1, std::nullopt, 5, {{5, 5, 50, 30}, {5, 40, 50, 30}, {5, 75, 50, 30}}},
        // (10 - 32) / 3 = -7.33: truncated toward zero, not floored.
        {"gaps wider than the area", {0, 0, 10, 10}, 2, 3, std::nullopt, 16, {{0, 0, -7, 10}, {9, 0, -7, 10}}},
        {"nothing to lay out", {0, 0, 500, 500}, 0, 2, std::nullopt, 16, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_grid_rects(c.area, c.count, c.columns, c.item_height, c.gap), c.expected) << c.what;
    // The defaults: cells share the area's height, gap 16.
    EXPECT_EQ(get_grid_rects({0, 0, 216, 116}, 4, 2),
              (std::vector<Rect>{{0, 0, 100, 50}, {116, 0, 100, 50}, {0, 66, 100, 50}, {116, 66, 100, 50}}));
}

// The panel is drawn without radius or border width, while the reference spells out 20 and 2, so
// this pins the defaults. The stroke must come after the filling, or the filling would cover the
// border.
TEST(DrawPanel, FillsThenOutlinesInsideWithTheDefaults) {
    const Rect rect{20, 15, 200, 120};
    media::SoftwareScreen screen(240, 160), reference(240, 160);
    screen.fill(BACK);
    reference.fill(BACK);
    draw_panel(screen, rect, FILL, BORDER);
    reference.fill_rounded_rect(rect, FILL, 20);
    reference.stroke_rounded_rect(rect, BORDER, 20, 2);
    EXPECT_TRUE(same_pixels(screen, reference));

    // These points hold whatever the reference drew. The middle row, 15 + 60 = 75, is far from the
    // rounded corners; along it the border takes columns 20 and 21 and the filling begins at 22.
    // `right()` is 220, one past the last column, hence the - 1.
    const int mid_y = rect.centery();
    EXPECT_EQ(screen.color_at(rect.x - 1, mid_y), BACK);
    EXPECT_EQ(screen.color_at(rect.x, mid_y), BORDER);
    EXPECT_EQ(screen.color_at(rect.x + 1, mid_y), BORDER);
    EXPECT_EQ(screen.color_at(rect.x + 2, mid_y), FILL);
    EXPECT_EQ(screen.color_at(rect.right() - 3, mid_y), FILL);
    EXPECT_EQ(screen.color_at(rect.right() - 1, mid_y), BORDER);
    // The pixel (22, 17) lies 18 px across and 18 px up from the corner's centre at (40, 35),
    // about 25 px away and so outside the radius of 20.
    EXPECT_EQ(screen.color_at(rect.x + 2, rect.y + 2), BACK);  // cut off by the 20 px corner
}

TEST_F(WithFont, ButtonIsAPanelWithItsLabelCentred) {
    const Rect rect{160, 100, 300, 90};
    for (const std::string label : {"5,200원", "아주 긴 설명이 들어간 버튼 글자입니다 아주 길어요"}) {
        SCOPED_TRACE(label);
        TracingScreen screen(620, 300);
        screen.fill(BACK);
        draw_button(screen, rect, label, font(), FILL, BORDER, TEXT);

        // The label must arrive as one image, since `front()` below stands for the whole text.
        ASSERT_EQ(screen.placed.size(), 1u);
        const auto& text = screen.placed.front();
        const media::Image expected = font().render(label, TEXT);
        EXPECT_EQ(text.image.pixels, expected.pixels);
        // The halves are whole numbers: with the centre at 160 + 150 = 310, a label 101 px wide
        // would start at 310 - 50 = 260. A label wider than the button gets an x left of its edge.
        EXPECT_EQ(text.x, rect.centerx() - expected.width / 2);
        EXPECT_EQ(text.y, rect.centery() - expected.height / 2);

        // Buttons use radius 18 and a 3 px border, not the panel's defaults of 20 and 2. The label
        // is blitted last because it lies on top of the filling and the border.
        media::SoftwareScreen reference(620, 300);
        reference.fill(BACK);
        reference.fill_rounded_rect(rect, FILL, 18);
        reference.stroke_rounded_rect(rect, BORDER, 18, 3);
        reference.blit(expected, text.x, text.y);
        EXPECT_TRUE(same_pixels(screen, reference));
    }
    // The long label overflows on both sides rather than being cut.
    TracingScreen screen(620, 300);
    screen.fill(BACK);
    draw_button(screen, rect, "아주 긴 설명이 들어간 버튼 글자입니다 아주 길어요", font(), FILL, BORDER, TEXT);
    bool left_of_button = false, right_of_button = false;
    // Looks at the 40 columns on each side, 120 to 159 and 460 to 499, all within the 620 px
    // screen. One pixel that is not background on a side is enough.
    for (int y = rect.y; y < rect.bottom(); ++y)
        for (int d = 1; d <= 40; ++d) {
            left_of_button |= screen.color_at(rect.x - d, y) != BACK;
            right_of_button |= screen.color_at(rect.right() - 1 + d, y) != BACK;
        }
    EXPECT_TRUE(left_of_button && right_of_button);
}

TEST_F(WithFont, ButtonWithoutLabelIsThePanelAlone) {
    const Rect rect{10, 10, 200, 80};
    TracingScreen screen(220, 100);
    media::SoftwareScreen reference(220, 100);
    screen.fill(BACK);
    reference.fill(BACK);
    // An empty label must leave no mark, but the test compares pixels and does not say whether an
    // empty image may be blitted.
    draw_button(screen, rect, "", font(), FILL, BORDER, TEXT);
    reference.fill_rounded_rect(rect, FILL, 18);
    reference.stroke_rounded_rect(rect, BORDER, 18, 3);
    EXPECT_TRUE(same_pixels(screen, reference));
    EXPECT_EQ(screen.color_at(rect.x + 3, rect.centery()), FILL);  // 3 px border
    EXPECT_EQ(screen.color_at(rect.x + 2, rect.centery()), BORDER);
}

TEST_F(WithFont, WrapSplitsAtEveryKindOfWhiteSpace) {
    // Far wider than any of these texts, so a line can't break for lack of room and the result
    // shows the splitting alone.
    const int wide = 5000;
    struct Case {
        std::string what, text;
        Lines expected;
    };
    // Runs of blanks shrink to one plain space and blanks at the ends vanish. A text without any
    // word still gives one empty line, not an empty list.
    const std::vector<Case> cases{
        {"empty", "", {""}},
        {"blanks only", "   \t \n ", {""}},
        {"Unicode blanks only", "\u3000\u00a0\u2028\u2003", {""}},
        {"double blank", "사과  배", {"사과 배"}},
        {"line break", "사과\n배", {"사과 배"}},
        {"leading and trailing", "  사과 배\t\r\n", {"사과 배"}},
        {"other Unicode blanks",
         "가\u00a0나\u3000다\u2028라\u2029마\u1680바\u2000사\u200a아\u202f자\u205f차\u0085카\x0b타\x0c파",
         {"가 나 다 라 마 바 사 아 자 차 카 타 파"}},
        // Zero-width space and word joiner are no white space: they stay inside the word.
        {"not white space", "가\u200b나\u2060다", {"가\u200b나\u2060다"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, font(), wide), c.expected) << c.what;
}

TEST_F(WithFont, WrapKeepsMalformedBytesInsideWords) {
    // Nothing here is measured: each text is a single word, and no byte may be lost or split off.
    EXPECT_EQ(wrap_text("\xe3\x80", font(), 1), Lines{"\xe3\x80"});
    // The bytes C0 A0 would decode to 0x20, a space, if overlong forms were accepted. They are
    // not, so the word stays whole.
    EXPECT_EQ(wrap_text("a\xc0\xa0z", font(), 1), Lines{"a\xc0\xa0z"});  // an overlong blank
    EXPECT_EQ(wrap_text("\xff\xfe", font(), 1), Lines{"\xff\xfe"});
    // C2 A0 is the valid encoding of U+00A0. The width is 5000 here because there are now two
    // words that must fit on one line.
    EXPECT_EQ(wrap_text("a\xc2\xa0z", font(), 5000), (Lines{"a z"}));  // the real no-break space
}

TEST_F(WithFont, WrapFillsLinesGreedilyByMeasuredWidth) {
    const std::string two = "사과 배";
    // A line exactly as wide as the limit still fits, and one pixel less breaks it. The check
    // below makes sure that the second and third words can't share a line, which both expected
    // results depend on.
    const int exact = width_of(two);
    ASSERT_GT(width_of("배 바나나우유"), exact) << "the third word must not fit after the second";
    EXPECT_EQ(wrap_text("사과 배 바나나우유", font(), exact), (Lines{"사과 배", "바나나우유"}));
    EXPECT_EQ(wrap_text("사과 배 바나나우유", font(), exact - 1), (Lines{"사과", "배", "바나나우유"}));

    // Six equally wide syllables, three to a line.
    const int three = width_of("가 나 다");
    // Both halves must measure the same, or the limit `three` would not suit the second line as
    // well.
    ASSERT_EQ(width_of("라 마 바"), three);
    EXPECT_EQ(wrap_text("가 나 다 라 마 바", font(), three), (Lines{"가 나 다", "라 마 바"}));
    EXPECT_EQ(wrap_text("가 나 다 라 마 바", font(), width_of("가 나 다 라") - 1), (Lines{"가 나 다", "라 마 바"}));
    // One pixel short of three syllables leaves two to a line, and so three lines.
    EXPECT_EQ(wrap_text("가 나 다 라 마 바", font(), three - 1), (Lines{"가 나", "다 라", "마 바"}));
}

TEST_F(WithFont, WrapNeverBreaksAWord) {
    const std::string word = "초대형할인판매상품목록";
    // Narrower than the long word, which must still come back in one piece on a line of its own,
    // its neighbours before and after it.
    const int narrow = width_of("가 나");
    ASSERT_GT(width_of(word), narrow);
    EXPECT_EQ(wrap_text(word, font(), narrow), Lines{word});
    EXPECT_EQ(wrap_text("가 " + word + " 나", font(), narrow), (Lines{"가", word, "나"}));
    // With no room at all each word still gets a line, and no empty line is put in front.
    EXPECT_EQ(wrap_text("가 나", font(), 0), (Lines{"가", "나"}));
}

TEST_F(WithFont, WrappedTextIsCentredAsABlock) {
    const std::string text = "가 나 다 라 마 바";
    // Wide enough for three syllables and most of a fourth, so that centring shows.
    const Rect rect{40, 30, width_of("가 나 다 라") - 1, 300};
    // The 8 is the default gap, which the first call leaves out.
    const int step = font().line_size() + 8;
    TracingScreen screen(400, 400);
    screen.fill(BACK);
    draw_wrapped_text(screen, text, font(), TEXT, rect);

    ASSERT_EQ(screen.placed.size(), 2u);
    // Two lines have one gap between them and none after the last. If the line size were 40, step
    // would be 48, block 88 and top 30 + (300 - 88) / 2 = 136.
    const int block = 2 * step - 8;
    const int top = rect.y + (rect.height - block) / 2;
    const std::string lines[] = {"가 나 다", "라 마 바"};
    for (int i = 0; i < 2; ++i) {
        const auto& p = screen.placed[i];
        const media::Image expected = font().render(lines[i], TEXT);
        EXPECT_EQ(p.image.pixels, expected.pixels) << i;
        EXPECT_EQ(p.y, top + i * step) << i;
        EXPECT_EQ(p.x, rect.centerx() - expected.width / 2) << i;
        // The rectangle is wider than either line, so a centred line starts to the right of its
        // edge; left alignment would fail here.
        EXPECT_GT(p.x, rect.x) << i;
    }

    // Any align but "left" centres exactly as "center" does.
    for (const char* align : {"center", "right", ""}) {
        TracingScreen other(400, 400);
        other.fill(BACK);
        draw_wrapped_text(other, text, font(), TEXT, rect, 8, align);
        EXPECT_TRUE(same_pixels(screen, other)) << align;
    }
}

TEST_F(WithFont, WrappedTextAlignedLeftWithItsOwnGap) {
    // Centring this block would give a start above the rectangle, since (10 - block) / 2 is
    // negative. The expected y values start at `rect.y` instead.
    const Rect rect{25, 60, width_of("가 나 다") + 40, 10};  // far too low for two lines
    TracingScreen screen(400, 300);
    screen.fill(BACK);
    draw_wrapped_text(screen, "사과 배 포도 감", font(), TEXT, rect, 20, "left");
    ASSERT_GE(screen.placed.size(), 2u);
    for (std::size_t i = 0; i < screen.placed.size(); ++i) {
        EXPECT_EQ(screen.placed[i].x, rect.x) << i;
        // The block is taller than the rectangle: it starts at the top and runs past the bottom.
        EXPECT_EQ(screen.placed[i].y, rect.y + static_cast<int>(i) * (font().line_size() + 20)) << i;
    }
    // Nothing is clipped: the last line lies wholly below the rectangle and is drawn there.
    const auto& last = screen.placed.back();
    ASSERT_GT(last.y, rect.bottom());
    bool drawn = false;
    // Reads the row through the middle of the last line's image, where some glyph pixel must
    // differ from the background.
    for (int x = rect.x; x < rect.right(); ++x) drawn |= screen.color_at(x, last.y + last.image.height / 2) != BACK;
    EXPECT_TRUE(drawn);
}

TEST_F(WithFont, WrappedEmptyTextDrawsNothing) {
    for (const char* text : {"", "  \n\u3000 "}) {
        TracingScreen screen(100, 100);
        screen.fill(BACK);
        draw_wrapped_text(screen, text, font(), TEXT, {0, 0, 100, 100});
        // Blitting an empty image is allowed, but one with pixels is not; the loop below then
        // checks the whole screen.
        for (const auto& p : screen.placed) EXPECT_TRUE(p.image.empty());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) ASSERT_EQ(screen.color_at(x, y), BACK);
    }
}

}  // namespace
