// Screen and font sizes derived from the display, the items-per-level rule and the shop.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "constants.hpp"

namespace kelmiro {
namespace {

// Pins the numbers that the layout and the rules of play rest on, from window and font sizes to
// item counts, prices, colours and state names. Display sizes run as a parameterised table, and a
// sweep over every window height then looks for rounding slips between the rows. Expected values
// are written out as literals instead of being built from the constants, so changing a constant
// fails here until its row is changed too.
struct DisplayCase {
    const char* name;
    std::optional<media::Size> display;
    bool web;
    ScreenSettings expected;
};

class SettingsForDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(SettingsForDisplay, GivesScreenAndFontSizes) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(settings_for_display(c.display, c.web), c.expected);
    // The size is also available on its own, without the fonts, and both routes must agree for the
    // same display.
    const media::Size size = get_optimal_screen_size(c.display, c.web);
    EXPECT_EQ(size, (media::Size{c.expected.width, c.expected.height}));
}

// Width is the display's less 60, held to 1100 to 1440, and height is the display's less 90, held
// to 740 to 900. For 1366x768 that gives 1306 and 678, the latter raised to 740. Fonts follow the
// final height and are cut to whole numbers: 810 x 0.075 = 60.75 gives 60. The lambda turns each
// row's name into part of the test name, so names need to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Displays, SettingsForDisplay,
    ::testing::Values(
        DisplayCase{"Full_HD", media::Size{1920, 1080}, false, {1440, 900, 67, 49, 34}},
        DisplayCase{"Larger_than_full_HD", media::Size{3840, 2160}, false, {1440, 900, 67, 49, 34}},
        DisplayCase{"Wide_1600x900", media::Size{1600, 900}, false, {1440, 810, 60, 44, 30}},
        DisplayCase{"Laptop_1536x864", media::Size{1536, 864}, false, {1440, 774, 58, 42, 29}},
        DisplayCase{"Laptop_1366x768", media::Size{1366, 768}, false, {1306, 740, 55, 40, 28}},
        DisplayCase{"HD_1280x720", media::Size{1280, 720}, false, {1220, 740, 55, 40, 28}},
        // Smaller than the smallest screen: the window is wider than the desktop.
        DisplayCase{"Old_1024x768", media::Size{1024, 768}, false, {1100, 740, 55, 40, 28}},
        DisplayCase{"Tiny_800x600", media::Size{800, 600}, false, {1100, 740, 55, 40, 28}},
        // Just inside the clamps: w - 60 and h - 90 pass through unchanged.
        DisplayCase{"Between_the_clamps", media::Size{1400, 950}, false, {1340, 860, 64, 47, 32}},
        DisplayCase{"Failed_display_query", std::nullopt, false, {1440, 900, 67, 49, 34}},
        DisplayCase{"Browser_ignores_display", media::Size{1024, 768}, true, {1440, 900, 67, 49, 34}},
        DisplayCase{"Browser_without_display", std::nullopt, true, {1440, 900, 67, 49, 34}}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST(FontSizes, StayInTheirRangesAndNeverShrinkAsTheHeightGrows) {
    // Starts from the lowest height, so the first pass compares that height with itself and needs
    // no special case.
    ScreenSettings previous = settings_for_display(media::Size{1500, 740 + 90}, false);
    for (int h = 740; h <= 900; ++h) {
        // A width of 1500 less 60 is already at the 1440 limit, so only the height varies. Adding
        // 90 cancels the margin, and the ASSERT below confirms that the window height really is h
        // before the fonts are judged by it.
        const ScreenSettings s = settings_for_display(media::Size{1500, h + 90}, false);
        ASSERT_EQ(s.height, h);
        EXPECT_GE(s.font_large, previous.font_large) << h;
        EXPECT_GE(s.font_medium, previous.font_medium) << h;
        EXPECT_GE(s.font_small, previous.font_small) << h;
        // The ends of the range are the sizes at the lowest and highest window: 740 x 0.075 = 55.5
        // gives 55, and 900 x 0.075 = 67.5 gives 67.
        EXPECT_TRUE(s.font_large >= 55 && s.font_large <= 67) << h << ": " << s.font_large;
        EXPECT_TRUE(s.font_medium >= 40 && s.font_medium <= 49) << h << ": " << s.font_medium;
        EXPECT_TRUE(s.font_small >= 28 && s.font_small <= 34) << h << ": " << s.font_small;
        previous = s;
    }
    // Products that are whole numbers (800 x 0.075 = 60, 800 x 0.055 = 44) must not drop to one less.
    const ScreenSettings at_800 = settings_for_display(media::Size{1500, 890}, false);
    EXPECT_EQ(at_800.font_large, 60);
    EXPECT_EQ(at_800.font_medium, 44);
    EXPECT_EQ(at_800.font_small, 30);
}

TEST(LoadSettings, FixesTheGlobals) {
    load_settings(media::Size{1366, 768});
    EXPECT_EQ(SCREEN_WIDTH, 1306);
    EXPECT_EQ(SCREEN_HEIGHT, 740);
    EXPECT_EQ(FONT_SIZE_LARGE, 55);
    EXPECT_EQ(FONT_SIZE_MEDIUM, 40);
    EXPECT_EQ(FONT_SIZE_SMALL, 28);

    // A second load must replace all five globals, with nothing left from the smaller display. It
    // also leaves them at the full 1440x900 values when the test ends.
    load_settings(std::nullopt);
    EXPECT_EQ(SCREEN_WIDTH, 1440);
    EXPECT_EQ(SCREEN_HEIGHT, 900);
    EXPECT_EQ(FONT_SIZE_LARGE, 67);
    EXPECT_EQ(FONT_SIZE_MEDIUM, 49);
    EXPECT_EQ(FONT_SIZE_SMALL, 34);
}

TEST(LevelConfig, ItemCountPerLevelIndex) {
    // Indexes count from 0, and the rows sit on both edges of each band: 0 to 6, 7 to 13 and 14 to
    // 19.
    const struct {
        int index;
        int items;
    } cases[] = {{0, 1}, {6, 1}, {7, 2}, {13, 2}, {14, 3}, {19, 3}};
    for (const auto& c : cases) EXPECT_EQ(get_level_config(c.index).item_count, c.items) << "index " << c.index;

    // Indexed directly by item count, so slot 0 stays unused and a count above 3 would need a
    // larger array. The three bands add up to 7 + 7 + 6 = 20 levels.
    int per_count[4] = {};
    for (int i = 0; i < TOTAL_LEVELS; ++i) ++per_count[get_level_config(i).item_count];
    EXPECT_EQ(per_count[1], 7);
    EXPECT_EQ(per_count[2], 7);
    EXPECT_EQ(per_count[3], 6);
}

TEST(ShopItems, TableInOrderWithPrices) {
    const struct {
        const char* text;
        int price;
    } expected[] = {{"두부", 2000},         {"콩나물", 1500},     {"달걀 한 판", 6000}, {"우유", 2500},
                    {"사과 세 개", 4000},   {"배추 한 포기", 3500}, {"고등어", 5000},     {"김", 3000},
                    {"라면 다섯 개", 3500}, {"식빵", 2800},       {"바나나", 3200},     {"감자", 2400},
                    {"양파", 1800},         {"대파", 1200},       {"두루마리 휴지", 4500}, {"간장", 4800}};
    // Has to stop the test on a mismatch, because the loop uses one index for both tables.
    ASSERT_EQ(SHOP_ITEMS.size(), std::size(expected));
    // Views compare by their characters, so two items with the same text would fall together and
    // leave the set smaller than the table.
    std::set<std::string_view> texts;
    for (std::size_t i = 0; i < SHOP_ITEMS.size(); ++i) {
        EXPECT_EQ(SHOP_ITEMS[i].text, expected[i].text) << i;
        EXPECT_EQ(SHOP_ITEMS[i].price, expected[i].price) << i;
        texts.insert(SHOP_ITEMS[i].text);
    }
    EXPECT_EQ(texts.size(), SHOP_ITEMS.size()) << "item texts are distinct";
}

TEST(Palette, ColoursByName) {
    const struct {
        media::Color actual, expected;
        const char* name;
    } cases[] = {
        {COLORS::WHITE, {255, 255, 255}, "WHITE"},         {COLORS::BLACK, {52, 52, 48}, "BLACK"},
        {COLORS::DARK_GRAY, {110, 110, 102}, "DARK_GRAY"}, {COLORS::LIGHT_GRAY, {240, 238, 230}, "LIGHT_GRAY"},
        {COLORS::BACKGROUND, {252, 251, 245}, "BACKGROUND"}, {COLORS::PANEL, {245, 242, 230}, "PANEL"},
        {COLORS::PANEL_BORDER, {196, 186, 152}, "PANEL_BORDER"}, {COLORS::SUCCESS, {94, 154, 88}, "SUCCESS"},
        {COLORS::ERROR, {206, 100, 84}, "ERROR"},          {COLORS::ACCENT, {238, 186, 88}, "ACCENT"},
        {COLORS::HEADER, {146, 124, 72}, "HEADER"},        {COLORS::SOFT_BLUE, {244, 240, 226}, "SOFT_BLUE"},
    };
    // The name is printed because the colour values alone would not say which row failed.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(GameShape, FixedNumbersAndStateNames) {
    EXPECT_EQ(FPS, 60);
    // 20 levels of 5 questions make the 100 that the whole-game moments test counts, so a change
    // to either number has to be made there too.
    EXPECT_EQ(TOTAL_LEVELS, 20);
    EXPECT_EQ(TRIALS_PER_LEVEL, 5);
    EXPECT_EQ(FEEDBACK_DURATION, 72);
    EXPECT_EQ(OPTION_COUNT, 4);
    EXPECT_EQ(GAME_STATES::MENU, "menu");
    EXPECT_EQ(GAME_STATES::PLAYING, "playing");
    EXPECT_EQ(GAME_STATES::FEEDBACK, "feedback");
    EXPECT_EQ(GAME_STATES::LEVEL_COMPLETE, "level_complete");
    EXPECT_EQ(GAME_STATES::GAME_COMPLETE, "game_complete");
    EXPECT_EQ(GAME_STATES::LICENSE, "license");
}

}  // namespace
}  // namespace kelmiro
