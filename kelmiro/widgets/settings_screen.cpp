// Layout and drawing of the settings screen; see settings_screen.hpp.
#include "widgets/settings_screen.hpp"

#include <algorithm>

#include "constants.hpp"

namespace kelmiro {
namespace {

// Turns the sections' current rows into positioned controls for one page, and draws the title and
// page number around them. layout() asks every section for its rows, flattens headings and rows
// into one list, works out how many lines fit between the title and the bottom bar, and adds
// controls for the slice shown. The page buttons only change page_, so layout() must run again
// before the controls match it.
constexpr int MARGIN = 80;
constexpr int GAP = 14;

// One line of the screen: a section's heading, or a row.
struct Line {
    bool heading = false;
    SettingsRow row;
};

}  // namespace

void SettingsScreen::layout(Controls& controls, UIRenderer& ui) {
    controls.clear();
    std::vector<Line> lines;
    for (const SettingsSection& section : sections_) {
        lines.push_back({true, {section.heading, {}}});
        for (SettingsRow& row : section.rows()) lines.push_back({false, std::move(row)});
    }

    const int row_height = std::max(76, ui.small_line + 30);
    const int top = 50 + ui.large_line + 24;
    const int bottom_bar = SCREEN_HEIGHT - 36 - row_height;
    // n rows need only n - 1 gaps, so one GAP is added before dividing: 436 pixels with 76-pixel
    // rows give (436 + 14) / 90 = 5, where 436 / 90 would give 4. The minimum of 1 also keeps the
    // next division off zero.
    const int per_page = std::max(1, (bottom_bar - 24 - top + GAP) / (row_height + GAP));
    page_count_ = std::max(1, (static_cast<int>(lines.size()) + per_page - 1) / per_page);
    // Rows may have gone since the last layout, so a page past the end becomes the last one: 9
    // lines at 4 a page make 3 pages, and no lines still make 1.
    page_ = std::clamp(page_, 0, page_count_ - 1);

    const int first = page_ * per_page;
    const int last = std::min(static_cast<int>(lines.size()), first + per_page);
    const int width = SCREEN_WIDTH - 2 * MARGIN;
    for (int i = first; i < last; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        const int y = top + (i - first) * (row_height + GAP);
        // The buttons from the right edge leftwards, the label in what is left.
        int right = MARGIN + width;
        std::vector<Control> buttons;
        for (auto action = line.row.actions.rbegin(); action != line.row.actions.rend(); ++action) {
            const int w = std::max(150, ui.font_small->size(action->label).width + 56);
            right -= w;
            buttons.push_back({{right, y, w, row_height}, action->label, action->run});
            right -= GAP;
        }
        const int label_x = line.heading ? MARGIN : MARGIN + 24;
        controls.add({{label_x, y, std::max(0, right - label_x), row_height}, line.row.label, nullptr, false, true});
        // Placed from right to left but added from left to right, so the controls keep the order
        // of the row's actions.
        for (auto button = buttons.rbegin(); button != buttons.rend(); ++button) controls.add(std::move(*button));
    }

    const int y = SCREEN_HEIGHT - 36 - row_height;
    const int back_width = std::max(220, ui.font_small->size(BACK).width + 64);
    controls.add({{SCREEN_WIDTH / 2 - back_width / 2, y, back_width, row_height}, BACK, back_, true});
    if (page_count_ > 1) {
        const int w = std::max(180, ui.font_small->size(control_text("next_page")).width + 56);
        controls.add({{MARGIN, y, w, row_height}, control_text("previous_page"),
                      [this] { page_ = std::max(0, page_ - 1); }});
        controls.add({{SCREEN_WIDTH - MARGIN - w, y, w, row_height}, control_text("next_page"),
                      [this] { page_ = std::min(page_count_ - 1, page_ + 1); }});
    }
}

void SettingsScreen::draw(media::Screen& screen, UIRenderer& ui, const Controls& controls) const {
    ui._center_text(*ui.font_large, TITLE, 50 + ui.large_line / 2, COLORS::BLACK);
    controls.draw(screen, *ui.font_small);
    if (page_count_ > 1) {
        const std::string pages = std::to_string(page_ + 1) + " / " + std::to_string(page_count_);
        ui._center_text(*ui.font_small, pages, 50 + ui.large_line + 4, COLORS::DARK_GRAY);
    }
}

}  // namespace kelmiro
