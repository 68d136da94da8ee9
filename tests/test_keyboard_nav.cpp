// Arrow-key focus over the engine's real option rectangles and awkward layouts,
// and the focus ring as it lands on an in-memory screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "keyboard_nav.hpp"
#include "media/pixel_screen.hpp"

namespace {

using kelmiro::draw_rect_focus;
using kelmiro::move_rect_focus;
using media::Color;
using media::Key;
using media::Rect;

// The four option buttons at 1440 x 900: two columns, two rows.
const std::vector<Rect> FOUR{{160, 436, 548, 126}, {732, 436, 548, 126}, {160, 586, 548, 126}, {732, 586, 548, 126}};

const char* name(Key key) {
    switch (key) {
        case Key::Left: return "Left";
        case Key::Right: return "Right";
        case Key::Up: return "Up";
        default: return "Down";
    }
}

TEST(MoveRectFocus, FourOptionsMoveWithinTheGridWithoutWrapping) {
    const Key keys[] = {Key::Left, Key::Right, Key::Up, Key::Down};
    // Row: focus on; columns: Left, Right, Up, Down.
    const int expected[4][4] = {{0, 1, 0, 2}, {0, 1, 1, 3}, {2, 3, 0, 2}, {2, 3, 1, 3}};
    for (int from = 0; from < 4; ++from)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(move_rect_focus(FOUR, from, keys[k]), expected[from][k]) << "from " << from << " " << name(keys[k]);
}

TEST(MoveRectFocus, ThreeOptionsGoDiagonallyToTheLoneOne) {
    const std::vector<Rect> three(FOUR.begin(), FOUR.begin() + 3);
    EXPECT_EQ(move_rect_focus(three, 1, Key::Down), 2);
    EXPECT_EQ(move_rect_focus(three, 2, Key::Right), 1);
    EXPECT_EQ(move_rect_focus(three, 2, Key::Up), 0);
    EXPECT_EQ(move_rect_focus(three, 2, Key::Down), 2);
}

TEST(MoveRectFocus, PrefersTheNearestAlongTheKeyThenTheSmallestOffset) {
    // From the middle: 1 is further right but straight across, 2 nearer but off-line,
    // 3 as near as 2 with a smaller offset; 4 ties 3 completely and loses on its index.
    const std::vector<Rect> rects{Rect::centered_at(100, 100, 10, 10), Rect::centered_at(300, 100, 10, 10),
                                  Rect::centered_at(200, 160, 10, 10), Rect::centered_at(200, 60, 10, 10),
                                  Rect::centered_at(200, 140, 10, 10)};
    EXPECT_EQ(move_rect_focus(rects, 0, Key::Right), 3);
    // Up from 2: everything above counts, however far to the side; the nearest row wins.
    EXPECT_EQ(move_rect_focus(rects, 2, Key::Up), 4);
    // Up from 4: two diagonal mirror images beat the one straight above but further away.
    EXPECT_EQ(move_rect_focus(rects, 4, Key::Up), 0);
}

TEST(MoveRectFocus, EdgeCases) {
    const std::vector<Rect> none;
    const std::vector<Rect> one{{10, 10, 50, 50}};
    // Same centre: 0 and 2 share it, 1 lies to the right.
    const std::vector<Rect> twins{{100, 100, 40, 40}, {300, 100, 40, 40}, {110, 110, 20, 20}};
    // The two leftmost lie above and below the current one, equally far.
    const std::vector<Rect> column{Rect::centered_at(50, 0, 8, 8), Rect::centered_at(80, 50, 8, 8),
                                   Rect::centered_at(50, 100, 8, 8)};
    struct Case {
        std::string what;
        const std::vector<Rect>& rects;
        std::optional<int> current;
        Key key;
        int expected;
    };
    const std::vector<Case> cases{
        {"empty list", none, 0, Key::Left, 0},
        {"empty list", none, 3, Key::Right, 0},
        {"empty list", none, std::nullopt, Key::Up, 0},
        {"empty list", none, -1, Key::Down, 0},
        {"one rectangle", one, 0, Key::Left, 0},
        {"one rectangle", one, 0, Key::Right, 0},
        {"one rectangle", one, 0, Key::Up, 0},
        {"one rectangle", one, 0, Key::Down, 0},
        {"index -1 counts as 0", FOUR, -1, Key::Right, 1},
        {"index 7 counts as 0", FOUR, 7, Key::Right, 1},
        {"index 4 counts as 0", FOUR, 4, Key::Down, 2},
        {"no index counts as 0", FOUR, std::nullopt, Key::Right, 1},
        {"no index counts as 0", FOUR, std::nullopt, Key::Left, 0},
        {"twin with lower index takes the focus", twins, 2, Key::Up, 0},
        {"twin with lower index takes the focus", twins, 2, Key::Left, 0},
        {"twin with lower index keeps it", twins, 0, Key::Down, 0},
        {"twin still moves where something lies", twins, 2, Key::Right, 1},
        {"from the right back to the lower twin", twins, 1, Key::Left, 0},
        {"fallback stays on the current one", column, 1, Key::Right, 1},
        {"mirror images: the lower index wins", column, 1, Key::Left, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_rect_focus(c.rects, c.current, c.key), c.expected)
            << c.what << ": from " << (c.current ? std::to_string(*c.current) : "none") << " " << name(c.key);
}

constexpr Color BACK{250, 250, 245};
constexpr Color RING{20, 90, 200};
constexpr Color BUTTON{200, 200, 200};

TEST(DrawRectFocus, RingAroundAnOptionButton) {
    const Rect button = FOUR[0];
    media::SoftwareScreen screen(720, 760);
    screen.fill(BACK);
    screen.fill_rounded_rect(button, BUTTON, 0);
    draw_rect_focus(screen, button, RING);

    // 6 px outside the button, 4 px thick, on every straight side.
    const int mid_x = button.centerx(), mid_y = button.centery();
    std::vector<Color> left, top, right, bottom;
    for (int d = 0; d <= 6; ++d) {
        left.push_back(screen.color_at(button.x - 7 + d, mid_y));
        top.push_back(screen.color_at(mid_x, button.y - 7 + d));
        right.push_back(screen.color_at(button.right() + 6 - d, mid_y));
        bottom.push_back(screen.color_at(mid_x, button.bottom() + 6 - d));
    }
    const std::vector<Color> expected{BACK, RING, RING, RING, RING, BACK, BACK};
    EXPECT_EQ(left, expected);
    EXPECT_EQ(top, expected);
    EXPECT_EQ(right, expected);
    EXPECT_EQ(bottom, expected);
    EXPECT_EQ(screen.color_at(button.x, mid_y), BUTTON);
    EXPECT_EQ(screen.color_at(mid_x, mid_y), BUTTON);

    // The ring is the 560 x 138 outline with radius 18, nothing else.
    media::SoftwareScreen reference(720, 760);
    reference.fill(BACK);
    reference.fill_rounded_rect(button, BUTTON, 0);
    reference.stroke_rounded_rect({154, 430, 560, 138}, RING, 18, 4);
    for (int y = 0; y < 760; ++y)
        for (int x = 0; x < 720; ++x) ASSERT_EQ(screen.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
}

TEST(DrawRectFocus, RadiusFollowsTheRingAndNeverDropsBelowEight) {
    struct Case {
        Rect rect;
        int padding, width, radius;
        Rect ring;
        int drawn_radius;
    };
    const std::vector<Case> cases{
        // A 2 x 2 rectangle: the ring is 14 x 14, 8 is asked for and the outline fits it to 7.
        {{20, 20, 2, 2}, 6, 4, 18, {14, 14, 14, 14}, 7},
        {{20, 20, 30, 10}, 6, 4, 18, {14, 14, 42, 22}, 11},
        {{20, 20, 40, 40}, 2, 3, 30, {18, 18, 44, 44}, 22},
        {{20, 20, 60, 30}, 0, 2, 3, {20, 20, 60, 30}, 8},
    };
    for (const Case& c : cases) {
        media::SoftwareScreen drawn(100, 80), reference(100, 80);
        drawn.fill(BACK);
        reference.fill(BACK);
        draw_rect_focus(drawn, c.rect, RING, c.padding, c.width, c.radius);
        reference.stroke_rounded_rect(c.ring, RING, c.drawn_radius, c.width);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(drawn.pixel(x, y), reference.pixel(x, y))
                    << "ring " << c.ring.width << "x" << c.ring.height << " at " << x << "," << y;
    }
}

}  // namespace
