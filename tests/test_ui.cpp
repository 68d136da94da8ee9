// The screen renderer with the real Korean UI font: positions from the measured line
// sizes, the header bar's centre-line fall-back, the feedback box, the summary overlay
// and the guide screen's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "constants.hpp"
#include "language.hpp"
#include "headless_backend.hpp"
#include "test_draw_recording.hpp"
#include "ui.hpp"

namespace kelmiro {
namespace {

using testing_draw::RecordingScreen;

// Changes a screen-size global for one test and puts it back.
class ScopedSetting {
public:
    // The old value is copied in the initialiser list, before the body overwrites the global. The
    // destructor therefore restores it even when a failed ASSERT leaves the test early.
    ScopedSetting(int& setting, int value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~ScopedSetting() { setting_ = saved_; }

private:
    int& setting_;
    int saved_;
};

// Shared fixture. Each test gets its own backend, recording screen, language manager and renderer,
// so draw records and pixels do not leak between tests. The screen-size globals are shared by the
// whole process, so a test that changes them must restore them.
class Renderer : public ::testing::Test {
protected:
    // Runs once per test suite, before its first test. The fixtures derived from this one inherit
    // it, so their suites load the settings too.
    static void SetUpTestSuite() { load_settings(std::nullopt); }

    // The backend is started before the renderer is built on it. The fill gives every pixel a
    // known colour, which the edge checks below rely on when they expect BACKGROUND just outside a
    // box.
    Renderer() : screen(1440, 900) {
        backend.start();
        ui = std::make_unique<UIRenderer>(screen, lang, backend);
        screen.fill(COLORS::BACKGROUND);
    }

    // The text was drawn once, centred on (SCREEN_WIDTH div 2, center_y); returns its rectangle.
    media::Rect expect_centered(const media::Font& font, std::string_view text, media::Color color, int center_y) {
        // A failure here is an EXPECT plus an empty rectangle, because the ASSERT macros need a
        // function returning void. Later checks in the caller then work on zeros instead of
        // dereferencing a missing place.
        const auto place = screen.place_of(font, text, color);
        EXPECT_TRUE(place) << "not drawn exactly once: " << text;
        if (!place) return {};
        // Both halves are rounded down separately. With a width of 1440 and a text 101 wide, x is
        // 720 - 50 = 670, whereas (1440 - 101) / 2 would give 669.
        EXPECT_EQ(place->x, SCREEN_WIDTH / 2 - place->width / 2) << text;
        EXPECT_EQ(place->y, center_y - place->height / 2) << text;
        return *place;
    }

    media::Color at(int x, int y) const { return screen.color_at(x, y); }

    HeadlessBackend backend;
    RecordingScreen screen;
    LanguageManager lang;
    // Declared last so that it is destroyed first, while the screen, language manager and backend
    // it was built with still exist.
    std::unique_ptr<UIRenderer> ui;
};

TEST(MenuLayout, FollowsTheLineSizes) {
    // Line sizes 90, 66 and 46 on a 900-high screen, and small lines that keep the gap at its floor.
    const MenuLayout example = menu_layout(90, 66, 46, 900);
    // Half the small line, 46 / 2 = 23, which is above the floor of 14 that the second layout
    // reaches with 27 / 2 = 13.
    EXPECT_EQ(example.gap, 23);
    // The top part is placed downwards from 90: title 90 + 45 = 135, then subtitle 135 + 45 + 23 +
    // 33 = 236. These are centre lines, so half of each neighbouring line size enters every
    // distance.
    EXPECT_EQ(example.title_y, 135);
    EXPECT_EQ(example.subtitle_y, 236);
    // The lower part is placed upwards from the screen's bottom: 900 - 40 - 23 = 837, then 837 -
    // (46 + 23) = 768, then 768 - (23 + 23 + 33) = 689. A change to one item moves those above it.
    EXPECT_EQ(example.press_i_y, 837);
    EXPECT_EQ(example.controls_y, 768);
    EXPECT_EQ(example.press_space_y, 689);
    // Two gaps separate this item from the one below, which leaves space for its panel: 689 - (33
    // + 46 + 23) = 587.
    EXPECT_EQ(example.paper_basis_y, 587);

    const MenuLayout small = menu_layout(71, 51, 27, 740);
    // 27 / 2 is 13, so the floor of 14 applies. The remaining sums are written out with their
    // halves already rounded down: 71 gives 35, 51 gives 25 and 27 gives 13.
    EXPECT_EQ(small.gap, 14);
    EXPECT_EQ(small.title_y, 90 + 35);
    EXPECT_EQ(small.subtitle_y, 125 + 35 + 14 + 25);
    EXPECT_EQ(small.press_i_y, 740 - 40 - 13);
    EXPECT_EQ(small.controls_y, 687 - (27 + 14));
    EXPECT_EQ(small.press_space_y, 646 - (13 + 14 + 25));
    EXPECT_EQ(small.paper_basis_y, 594 - (25 + 28 + 13));
}

TEST_F(Renderer, FontsComeInTheirSizesWithTheirLineSizes) {
    EXPECT_EQ(ui->font_large->pixel_size(), FONT_SIZE_LARGE);
    EXPECT_EQ(ui->font_medium->pixel_size(), FONT_SIZE_MEDIUM);
    EXPECT_EQ(ui->font_small->pixel_size(), FONT_SIZE_SMALL);
    EXPECT_EQ(ui->large_line, ui->font_large->line_size());
    EXPECT_EQ(ui->medium_line, ui->font_medium->line_size());
    EXPECT_EQ(ui->small_line, ui->font_small->line_size());
    // The strict order matters to other tests: a one-row bar takes its height from the medium line
    // only because that line is the larger one.
    EXPECT_GT(ui->large_line, ui->medium_line);
    EXPECT_GT(ui->medium_line, ui->small_line);
}

TEST_F(Renderer, MenuPlacesEveryItemByTheMeasuredLineSizesWithoutOverlap) {
    ui->draw_menu();
    // The expected centres come from the same layout function, fed with the font's real line
    // sizes. Its arithmetic is pinned by fixed numbers in the MenuLayout test; here the point is
    // that drawing follows it.
    const MenuLayout m = menu_layout(ui->large_line, ui->medium_line, ui->small_line, SCREEN_HEIGHT);

    const media::Rect title = expect_centered(*ui->font_large, lang.get_title(), COLORS::BLACK, m.title_y);
    const media::Rect subtitle =
        expect_centered(*ui->font_medium, lang.get_subtitle(), COLORS::DARK_GRAY, m.subtitle_y);
    const media::Rect basis =
        expect_centered(*ui->font_small, lang.get_text("paper_basis"), COLORS::HEADER, m.paper_basis_y);
    const media::Rect space =
        expect_centered(*ui->font_medium, lang.get_text("press_space"), COLORS::BLACK, m.press_space_y);
    const media::Rect controls =
        expect_centered(*ui->font_small, lang.get_text("controls"), COLORS::DARK_GRAY, m.controls_y);
    const media::Rect press_i =
        expect_centered(*ui->font_small, lang.get_text("press_i"), COLORS::DARK_GRAY, m.press_i_y);
    // One blit for each of the six texts. The panel behind the research basis is checked by its
    // pixels instead, since it adds nothing to this count.
    EXPECT_EQ(screen.blits.size(), 6u);

    // The research-basis panel: 24 wider on each side, 13 taller above and below, under the text.
    const media::Rect panel{basis.x - 24, basis.y - 13, basis.width + 48, basis.height + 26};
    // Edges are sampled along the panel's two centre lines. right() and bottom() are one past the
    // last pixel, so right() - 1 must still be outline and right() already background.
    const int mid_y = panel.centery();
    EXPECT_EQ(at(panel.x - 1, mid_y), COLORS::BACKGROUND);
    EXPECT_EQ(at(panel.x, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(panel.x + 1, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(panel.x + 2, mid_y), COLORS::WHITE);
    EXPECT_EQ(at(panel.right() - 1, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(panel.right(), mid_y), COLORS::BACKGROUND);
    EXPECT_EQ(at(panel.centerx(), panel.y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(panel.centerx(), panel.y - 1), COLORS::BACKGROUND);
    EXPECT_EQ(at(panel.centerx(), panel.y + 2), COLORS::WHITE);
    EXPECT_EQ(at(panel.centerx(), panel.bottom() - 1), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(panel.centerx(), panel.bottom()), COLORS::BACKGROUND);
    // Counts every pixel in the text's rectangle that is not pure white, including softened glyph
    // edges. The outline lies outside this rectangle, so it adds nothing. A panel painted after
    // the text would leave the count at zero.
    int inked = 0;
    for (int y = basis.y; y < basis.bottom(); ++y)
        for (int x = basis.x; x < basis.right(); ++x) inked += at(x, y) != COLORS::WHITE;
    EXPECT_GT(inked, basis.width) << "the text must lie on top of the panel";

    // Top to bottom, each item ends before the next begins.
    const std::vector<media::Rect> column{title, subtitle, panel, space, controls, press_i};
    // The panel stands in for its text here, because its outline reaches 13 pixels further up and
    // down. Items may touch but not overlap.
    for (std::size_t i = 1; i < column.size(); ++i)
        EXPECT_LE(column[i - 1].bottom(), column[i].y) << "item " << i - 1 << " overlaps item " << i;
    EXPECT_LE(press_i.bottom(), SCREEN_HEIGHT);
}

struct TopBarCase {
    const char* name;
    std::vector<std::string> left;
    std::optional<std::string> center;
    std::optional<std::vector<std::string>> right;
    // Expected row count: the longer of the two side lists, but at least 1 when both are empty or
    // absent.
    int rows;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const TopBarCase& c, std::ostream* os) { *os << c.name; }
};

class TopBar : public Renderer, public ::testing::WithParamInterface<TopBarCase> {};

TEST_P(TopBar, IsSizedByItsRowsAndPlacesItsLines) {
    const TopBarCase& c = GetParam();
    ui->draw_top_bar(c.left, c.center, c.right);
    const int step = ui->small_line + 6;
    // Either the centre line or the side rows decide the height. With line sizes 66 and 46, one
    // row gives max(100, 78) = 100, while three rows give max(100, 182) = 182.
    const int height = std::max(ui->medium_line + 34, step * c.rows + 26);

    // The bar: x 20, y 16, W - 40 wide, white inside a 2-pixel outline.
    const int mid_y = 16 + height / 2;
    EXPECT_EQ(at(19, mid_y), COLORS::BACKGROUND);
    EXPECT_EQ(at(20, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(21, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(22, mid_y), COLORS::WHITE);
    EXPECT_EQ(at(SCREEN_WIDTH - 21, mid_y), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(SCREEN_WIDTH - 20, mid_y), COLORS::BACKGROUND);
    // The vertical samples miss the side texts: the first line starts at y 29, and the last line's
    // slot ends 19 pixels above the bar's bottom edge.
    EXPECT_EQ(at(200, 15), COLORS::BACKGROUND);
    EXPECT_EQ(at(200, 16), COLORS::PANEL_BORDER);
    // The outline takes the last two rows of the bar, height - 2 and height - 1, so height - 3 is
    // the lowest white one.
    EXPECT_EQ(at(200, 16 + height - 3), COLORS::WHITE);
    EXPECT_EQ(at(200, 16 + height - 1), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(200, 16 + height), COLORS::BACKGROUND);

    // Counts the texts this case should show. The comparison with the recorded blits at the end
    // catches extra draws, such as an empty centre line that was drawn after all.
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < c.left.size(); ++i) {
        const auto place = screen.place_of(*ui->font_small, c.left[i], COLORS::BLACK);
        // Must be an ASSERT, since the next lines dereference the place.
        ASSERT_TRUE(place) << c.left[i];
        EXPECT_EQ(place->x, 44);
        // Side lines are placed by their top edge, not by their centre: the first at 29, the
        // second one step lower.
        EXPECT_EQ(place->y, 29 + static_cast<int>(i) * step);
        ++drawn;
    }
    // The optional is tested before its size is read, so a missing right side skips the loop just
    // as an empty list does.
    for (std::size_t i = 0; c.right && i < c.right->size(); ++i) {
        const auto place = screen.place_of(*ui->font_small, (*c.right)[i], COLORS::BLACK);
        ASSERT_TRUE(place) << (*c.right)[i];
        // Right-hand lines share their right edge, 44 from the screen edge, so their x depends on
        // each text's width.
        EXPECT_EQ(place->right(), SCREEN_WIDTH - 44);
        EXPECT_EQ(place->y, 29 + static_cast<int>(i) * step);
        ++drawn;
    }
    if (c.center && !c.center->empty()) {
        const auto place = screen.place_of(*ui->font_medium, *c.center, COLORS::HEADER);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->x, SCREEN_WIDTH / 2 - place->width / 2);
        // The centre line follows the middle of the bar, so it moves down when more side rows make
        // the bar taller.
        EXPECT_EQ(place->y, mid_y - place->height / 2);
        ++drawn;
    }
    EXPECT_EQ(screen.blits.size(), drawn);
}

// The cases cover a missing, an empty and a filled right side, and a missing, an empty and a
// filled centre line. The last argument turns the case names into test names, so they must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopBar,
    ::testing::Values(
        TopBarCase{"TwoLeftOneRightAndCentre", {"단계 3", "문항 2 / 5"}, "거스름돈을 골라 주세요.",
                   std::vector<std::string>{"점수 1"}, 2},
        TopBarCase{"NothingAtTheSides", {}, std::nullopt, std::nullopt, 1},
        TopBarCase{"EmptyCentreLineDrawsNothingInTheMiddle", {"단계 1"}, "", std::vector<std::string>{}, 1},
        TopBarCase{"ThreeRightLines", {"단계 1"}, "잠시 살펴보세요.", std::vector<std::string>{"가", "나", "다"}, 3}),
    [](const ::testing::TestParamInfo<TopBarCase>& info) { return std::string(info.param.name); });

TEST_F(Renderer, CentreLineFallsBackToTheSmallFontOnlyWhenWiderThanTheRoom) {
    const std::string line = "거스름돈을 골라 주세요.";
    // Measured at run time, so the boundary below stays exact whatever the font's glyph widths
    // are.
    const int medium_width = ui->font_medium->render(line, COLORS::HEADER).width;
    struct Case {
        int screen_width;
        const media::Font* expected;
    };
    // With empty sides the room is the screen width minus 420. At medium_width + 420 the text
    // fills it exactly and keeps the medium font; one pixel less switches to the small one.
    for (const Case c : {Case{medium_width + 420, ui->font_medium.get()},
                         Case{medium_width + 419, ui->font_small.get()}}) {
        // Only the global changes; the recording screen keeps its size. The expected x below reads
        // the same global, so it follows the narrower width.
        const ScopedSetting width(SCREEN_WIDTH, c.screen_width);
        // Needed on each pass, because a place is found only for a text drawn exactly once and the
        // blit count must start from zero.
        screen.clear_records();
        ui->draw_top_bar({}, line, std::nullopt);
        const auto place = screen.place_of(*c.expected, line, COLORS::HEADER);
        ASSERT_TRUE(place) << "screen width " << c.screen_width;
        EXPECT_EQ(screen.blits.size(), 1u);
        EXPECT_EQ(place->x, SCREEN_WIDTH / 2 - place->width / 2);
        // The bar keeps its one-row height, medium line + 34, even when the text falls back to the
        // small font. Only the text's own height changes the y.
        EXPECT_EQ(place->y, 16 + (ui->medium_line + 34) / 2 - place->height / 2);
    }
}

TEST_F(Renderer, FeedbackBoxIsOutlinedInTheFeedbackColourAroundItsText) {
    for (const auto& [text, color] : {std::pair<std::string, media::Color>{"맞았습니다.", COLORS::SUCCESS},
                                      std::pair<std::string, media::Color>{"합계를 다시 더해 보세요.", COLORS::ERROR}}) {
        // Clears the previous box as well as the records. The two texts differ in width, so
        // leftover pixels could sit where the next box's outside is sampled.
        screen.fill(COLORS::BACKGROUND);
        screen.clear_records();
        ui->draw_feedback(text, color);
        const media::Rect r =
            expect_centered(*ui->font_medium, text, color, SCREEN_HEIGHT - ui->medium_line / 2 - 24);
        // The box is derived from where the text really landed: 20 wider on each side and 12
        // taller above and below.
        const media::Rect box{r.x - 20, r.y - 12, r.width + 40, r.height + 24};
        const int mid_y = box.centery();
        EXPECT_EQ(at(box.x - 1, mid_y), COLORS::BACKGROUND) << text;
        // The outline is three pixels thick, so offsets 0 to 2 carry the feedback colour and
        // offset 3 is the white inside.
        for (int dx = 0; dx < 3; ++dx) EXPECT_EQ(at(box.x + dx, mid_y), color) << text;
        EXPECT_EQ(at(box.x + 3, mid_y), COLORS::WHITE) << text;
        EXPECT_EQ(at(box.right() - 3, mid_y), color) << text;
        EXPECT_EQ(at(box.right(), mid_y), COLORS::BACKGROUND) << text;
        EXPECT_EQ(at(box.centerx(), box.y + 2), color) << text;
        EXPECT_EQ(at(box.centerx(), box.y + 3), COLORS::WHITE) << text;
        EXPECT_EQ(at(box.centerx(), box.bottom() - 1), color) << text;
        EXPECT_EQ(at(box.centerx(), box.bottom()), COLORS::BACKGROUND) << text;
        EXPECT_LE(box.bottom(), SCREEN_HEIGHT);
    }
}

class Summary : public Renderer, public ::testing::WithParamInterface<int> {};

TEST_P(Summary, CentresTitleAndLinesAsOneBlockWithTheFooterBelow) {
    const int n = GetParam();
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("점수 " + std::to_string(i + 1) + " / 5");
    // Starting from black makes the blend measurable: a white layer at opacity 222 over 0 gives
    // 222 in each channel. The tolerance of 1 allows for rounding in the blend.
    screen.fill(media::Color{0, 0, 0});
    ui->_draw_overlay_summary("단계를 마쳤습니다.", COLORS::SUCCESS, lines, "menu");

    EXPECT_EQ(screen.blends, std::vector<int>{222});
    // A corner pixel, well away from the centred texts, so it shows the layer alone.
    const media::Color layer = at(3, 3);
    EXPECT_NEAR(layer.r, 222, 1);
    EXPECT_NEAR(layer.g, 222, 1);
    EXPECT_NEAR(layer.b, 222, 1);

    const int L = ui->large_line, M = ui->medium_line, S = ui->small_line;
    const int step = M + 12;
    // The block is the title, 20 pixels and n line steps, centred on the screen. With line sizes
    // 90 and 66, height 900 and n = 3, the step is 78 and the block 344, so t = 450 - 172 + 45 =
    // 323 and the first line sits at s = 421.
    const int t = SCREEN_HEIGHT / 2 - (L + 20 + step * n) / 2 + L / 2;
    const int s = t + L / 2 + 20 + M / 2;
    media::Rect previous = expect_centered(*ui->font_large, "단계를 마쳤습니다.", COLORS::SUCCESS, t);
    for (int i = 0; i < n; ++i) {
        const media::Rect line = expect_centered(*ui->font_medium, lines[i], COLORS::BLACK, s + i * step);
        EXPECT_LE(previous.bottom(), line.y);
        previous = line;
    }
    // The footer is one small line size below where line n would have been centred. With no lines,
    // previous is still the title, so the overlap check compares those two.
    const media::Rect footer =
        expect_centered(*ui->font_small, lang.get_text("menu"), COLORS::DARK_GRAY, s + n * step + S);
    EXPECT_LE(previous.bottom(), footer.y);
    EXPECT_EQ(screen.blits.size(), static_cast<std::size_t>(n + 2));
}

INSTANTIATE_TEST_SUITE_P(LineCounts, Summary, ::testing::Values(0, 1, 3));

TEST_F(Renderer, SummariesTakeTheirTitlesAndFooters) {
    struct Case {
        const char* name;
        // The lambdas capture the fixture and the local lines by reference, so they may run only
        // inside this test.
        std::function<void()> draw;
        const char* title_key;
        const char* footer_key;
    };
    const std::vector<std::string> lines{"점수 4 / 5"};
    const std::vector<Case> cases{
        {"level", [&] { ui->draw_level_complete(lines, false); }, "complete", "next_level"},
        {"last level", [&] { ui->draw_level_complete(lines, true); }, "complete", "press_space"},
        {"game", [&] { ui->draw_game_complete(lines); }, "all_complete", "menu"},
    };
    for (const Case& c : cases) {
        // The pixels are not cleared, only the records, because this test looks at what was drawn
        // and not at colours on the screen.
        screen.clear_records();
        c.draw();
        EXPECT_EQ(screen.blends, std::vector<int>{222}) << c.name;
        EXPECT_TRUE(screen.place_of(*ui->font_large, lang.get_text(c.title_key), COLORS::SUCCESS)) << c.name;
        EXPECT_TRUE(screen.place_of(*ui->font_medium, lines[0], COLORS::BLACK)) << c.name;
        EXPECT_TRUE(screen.place_of(*ui->font_small, lang.get_text(c.footer_key), COLORS::DARK_GRAY)) << c.name;
        EXPECT_EQ(screen.blits.size(), 3u) << c.name;
    }
}

// ---- Guide rows -----------------------------------------------------------------------

struct RowsCase {
    const char* name;
    std::string text;
    std::string width_of;  // the row width is this text's width in the small font
    std::vector<std::string> rows;
    friend void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }
};

class GuideRows : public Renderer, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(GuideRows, FollowTheRowRules) {
    const RowsCase& c = GetParam();
    // Measuring a sample text instead of giving pixels puts the limit exactly at a word boundary,
    // independent of the font's metrics.
    const int width = ui->font_small->size(c.width_of).width;
    EXPECT_EQ(UIRenderer::_wrap_guide_text(c.text, *ui->font_small, width), c.rows);
}

// A line that fits keeps its blanks unchanged. A line that does not fit is split into words and
// rejoined with single blanks, so "가  나   다" at the width of "가 나" gives "가 나" and "다". A list
// item continues after two blanks, and its own indentation is dropped once it wraps.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuideRows,
    ::testing::Values(
        RowsCase{"EmptyText", "", "가 나", {}},
        RowsCase{"TwoEmptyLinesGiveTwoEmptyRows", "가\n\n\n나\n", "가 나", {"가", "", "", "나"}},
        RowsCase{"FinalBreakAddsNoRowButTheOneBeforeDoes", "가\n\n", "가 나", {"가", ""}},
        RowsCase{"BlankOnlyLinesBecomeEmptyRows", "   \n\t\n", "가 나", {"", ""}},
        RowsCase{"FittingLineKeepsItsBlanks", "  가  나", "  가  나", {"  가  나"}},
        RowsCase{"CandidateOfExactlyTheWidthFits", "가 나 다", "가 나", {"가 나", "다"}},
        RowsCase{"WrappedRowsUseSingleBlanks", "가  나   다", "가 나", {"가 나", "다"}},
        RowsCase{"LeadingBlanksDropWhenWrapping", "  가 나 다", "가 나", {"가 나", "다"}},
        RowsCase{"ListItemContinuesAfterTwoBlanks", "- 가 나", "- 가", {"- 가", "  나"}},
        RowsCase{"IndentedListItem", "  - 가 나 다", "- 가 나", {"- 가 나", "  다"}},
        RowsCase{"DashInsideALineIsNoListItem", "가 - 나", "가 -", {"가 -", "나"}},
        RowsCase{"WideWordIsNeverBroken", "가 나다라마바사아 자", "가 나", {"가", "나다라마바사아", "자"}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// Checks greedy wrapping of one long line without restating it: same words in order,
// continuation prefix, and no row that could have taken the next word.
void expect_greedy(const std::vector<std::string>& rows, const std::vector<std::string>& words,
                   const media::Font& font, int width, const std::string& prefix) {
    // At least three rows are required, so that the checks meet a first, a middle and a last row.
    ASSERT_GT(rows.size(), 2u);
    std::vector<std::string> seen;
    std::vector<std::string> first_words;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string row = rows[r];
        if (r > 0) {
            // Rows after the first must begin with the continuation prefix, which is then cut off
            // so that only words remain. An empty prefix matches trivially.
            ASSERT_EQ(row.substr(0, prefix.size()), prefix) << row;
            row = row.substr(prefix.size());
        }
        ASSERT_FALSE(row.empty());
        ASSERT_NE(row.front(), ' ') << rows[r];
        ASSERT_EQ(row.find("  "), std::string::npos) << rows[r];
        std::size_t start = 0;
        first_words.push_back(row.substr(0, row.find(' ')));
        while (start <= row.size()) {
            // When no blank is left, find returns npos and min turns it into the row's end. The
            // last word is then taken, start becomes size + 1 and the loop stops.
            const std::size_t end = std::min(row.find(' ', start), row.size());
            seen.push_back(row.substr(start, end - start));
            start = end + 1;
        }
        if (row.find(' ') != std::string::npos) {  // a lone word may overflow; more than one must fit
            EXPECT_LE(font.size(rows[r]).width, width) << rows[r];
        }
    }
    EXPECT_EQ(seen, words);
    // The greedy rule: each row plus a blank and the next row's first word must be too wide. The
    // full row is measured, prefix included, because that is what takes up the width.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        EXPECT_GT(font.size(rows[r] + " " + first_words[r + 1]).width, width) << "row " << r << " had room";
}

TEST_F(Renderer, LongLinesWrapGreedily) {
    const std::vector<std::string> words{"수를", "다루고", "연속해서", "빼는", "계산은", "주의력과",
                                         "작업기억을", "함께", "쓰는", "활동입니다."};
    std::string plain, item = "-";
    for (const std::string& w : words) {
        // Three blanks between the words check that wrapping collapses them; the list item below
        // uses single ones.
        plain += (plain.empty() ? "" : "   ") + w;
        item += " " + w;
    }
    const int width = ui->font_small->size("수를 다루고 연속해서").width + 5;
    expect_greedy(UIRenderer::_wrap_guide_text(plain, *ui->font_small, width), words, *ui->font_small, width, "");

    // The dash counts as the first word of the list item, since it stands in the first row before
    // the others.
    std::vector<std::string> item_words{"-"};
    item_words.insert(item_words.end(), words.begin(), words.end());
    expect_greedy(UIRenderer::_wrap_guide_text(item, *ui->font_small, width), item_words, *ui->font_small, width,
                  "  ");
}

TEST_F(Renderer, GuideTextGivesItsRowsAtTheScreenWidth) {
    const auto rows = ui->_license_rows();
    // The text width leaves 48 pixels on each side, matching the x of 48 at which the rows are
    // drawn.
    EXPECT_EQ(rows, UIRenderer::_wrap_guide_text(lang.get_license_text(), *ui->font_small, SCREEN_WIDTH - 96));
    EXPECT_GE(rows.size(), 18u);
    EXPECT_EQ(rows.front(), "Kelmiro 안내");
    for (const std::string& row : rows) {
        // Looks for a blank after the first non-blank character, so "  나" counts as one word and "
        // 나 다" does not. For an empty row both searches give npos, and it is skipped like a single
        // word, which is allowed to overflow.
        const bool single_word = row.find(' ', row.find_first_not_of(' ')) == std::string::npos;
        if (!single_word) {
            EXPECT_LE(ui->font_small->size(row).width, SCREEN_WIDTH - 96) << row;
        }
    }
}

// ---- Guide screen -----------------------------------------------------------------------

class GuideScreen : public Renderer {
protected:
    // Computed from a fresh rendering instead of the draw records, so the rows' top is known
    // before anything is drawn. It does not depend on SCREEN_HEIGHT.
    media::Rect title_rect() const {
        const media::Image image = ui->font_large->render(lang.get_text("license_title"), COLORS::BLACK);
        return media::Rect::centered_at(SCREEN_WIDTH / 2, 30 + ui->large_line / 2, image.width, image.height);
    }
    int row_step() const { return ui->small_line + 6; }

    // Rows first..last are drawn, each at (48, top + (i - offset) * step), and no others.
    void expect_rows_drawn(int offset, int first, int last) {
        const auto rows = ui->_license_rows();
        const int top = title_rect().bottom() + 20;
        int row_blits = 0;
        // Rows are recognised by their left edge at x 48; the centred title and footer are not
        // counted.
        for (const testing_draw::Blit& b : screen.blits) row_blits += b.x == 48;
        EXPECT_EQ(row_blits, std::max(0, last - first + 1)) << "offset " << offset;
        for (int i = first; i <= last; ++i) {
            const std::string& row = rows.at(i);
            // An empty row is drawn as a single blank. Equal rows can appear several times, so all
            // places of the text are fetched and one of them must match.
            const auto places = screen.places_of(*ui->font_small, row.empty() ? " " : row, COLORS::BLACK);
            const media::Rect expected{48, top + (i - offset) * row_step(), 0, 0};
            EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                                    [&](const media::Rect& p) { return p.x == expected.x && p.y == expected.y; }))
                << "row " << i << " '" << row << "' not at y " << expected.y;
        }
    }
};

TEST_F(GuideScreen, ShowsTheRowsBetweenTheTitleAndTheBottomLimit) {
    const auto rows = ui->_license_rows();
    const int top = title_rect().bottom() + 20;
    const int limit = SCREEN_HEIGHT - 2 * ui->small_line - 20;
    // A row is drawn while its top is at or above the limit. For example, with top 150, limit 788
    // and step 52, 638 / 52 gives 12, plus the row at the top makes 13.
    const int visible = (limit - top) / row_step() + 1;
    // Also protects the scrolled check below, which needs a row with index visible.
    ASSERT_LT(visible, static_cast<int>(rows.size())) << "the guide should need scrolling at 1440 x 900";

    ui->draw_license(0);
    expect_centered(*ui->font_large, lang.get_text("license_title"), COLORS::BLACK, 30 + ui->large_line / 2);
    const media::Rect footer = expect_centered(*ui->font_small, lang.get_text("press_esc"), COLORS::DARK_GRAY,
                                               SCREEN_HEIGHT - ui->small_line / 2 - 16);
    expect_rows_drawn(0, 0, visible - 1);
    for (const testing_draw::Blit& b : screen.blits) {
        if (b.x == 48) {
            EXPECT_LE(b.rect().bottom(), footer.y) << "a row runs into the footer";
        }
    }

    // Scrolled by one: the first row is gone and the second sits at the top.
    screen.clear_records();
    ui->draw_license(1);
    expect_rows_drawn(1, 1, visible);
}

TEST_F(GuideScreen, RowWhoseTopIsTheBottomLimitIsStillDrawn) {
    const int top = title_rect().bottom() + 20;
    for (const auto& [extra, last] : {std::pair{0, 3}, std::pair{-1, 2}}) {
        // A screen height that puts the bottom limit exactly on the top of row 3 (or one above it).
        const ScopedSetting height(SCREEN_HEIGHT, top + 3 * row_step() + 2 * ui->small_line + 20 + extra);
        screen.clear_records();
        ui->draw_license(0);
        expect_rows_drawn(0, 0, last);
    }
}

TEST_F(GuideScreen, OffsetBeyondTheRowsLeavesOnlyTitleAndFooter) {
    const int rows = static_cast<int>(ui->_license_rows().size());
    // The first offset is just past the last row, the second well beyond it. Neither is pulled
    // back to a valid row: the row area stays empty.
    for (const int offset : {rows, rows + 5}) {
        screen.clear_records();
        ui->draw_license(offset);
        EXPECT_EQ(screen.blits.size(), 2u) << offset;
        EXPECT_TRUE(screen.place_of(*ui->font_large, lang.get_text("license_title"), COLORS::BLACK));
        EXPECT_TRUE(screen.place_of(*ui->font_small, lang.get_text("press_esc"), COLORS::DARK_GRAY));
    }
}

}  // namespace
}  // namespace kelmiro
