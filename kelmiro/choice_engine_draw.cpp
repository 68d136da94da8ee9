// The drawing side of the quiz engine: each frame by state, the play screen, the study
// screens, the content blocks that carry the play screen's text in the browser build,
// and the picture loader with its cache. Portable: reaches the platform only through
// media::Backend and media::Screen.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>
#include <type_traits>

#include "choice_engine.hpp"
#include "keyboard_nav.hpp"
#include "platform_utils.hpp"
#include "senior_helpers.hpp"

namespace kelmiro {

namespace {

// C++ division cuts toward zero, so this steps one lower when the signs differ and there is a
// remainder: floor_div(-7, 2) first gets -3 and returns -4. The divisor must not be zero.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The image is dereferenced, so callers check for null first. Halves are cut to whole pixels: a
// picture 101 wide starts 50 to the left of the centre.
void blit_centered(media::Screen& screen, const std::shared_ptr<const media::Image>& image, media::Point center) {
    screen.blit_shared(image, center.x - image->width / 2, center.y - image->height / 2);
}

}  // namespace

// Copies the rectangle and text and keeps the style entries in the order given. Each value goes
// through _css_color, so colours become CSS text while numbers stay numbers.
ContentBlock make_content_block(const media::Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style) {
    ContentBlock block{rect.x, rect.y, rect.width, rect.height, text, {}};
    block.style.reserve(style.size());
    for (const auto& [key, value] : style) block.style.emplace_back(key, ChoiceGame::_css_color(value));
    return block;
}

// The before and after hooks run for each extension around the whole frame, also when one of them
// takes the screen over, because the early return in own_draw leaves only own_draw.
void ChoiceGame::draw() {
    for (const auto& extension : extensions_) extension->before_draw(*this);
    own_draw();
    for (const auto& extension : extensions_) extension->after_draw(*this);
}

void ChoiceGame::own_draw() {
    // Blocks are collected anew while each frame is drawn. Without this, the texts of earlier
    // frames would pile up under the new ones.
    _reset_web_content_blocks();
    screen->fill(COLORS::BACKGROUND);
    // The first extension that returns true owns the frame: the ones after it are not asked, and
    // neither the state's own screen nor draw_over runs. The frame must be presented here, since
    // the return skips the call at the end.
    for (const auto& extension : extensions_) {
        if (extension->draw_screen(*this)) {
            screen->present();
            return;
        }
    }
    if (state == State::menu) {
        ui_renderer->draw_menu();
    } else if (state == State::playing || state == State::feedback) {
        _draw_gameplay();
        if (feedback_timer > 0) ui_renderer->draw_feedback(feedback_text, feedback_color);
    } else if (state == State::level_complete) {
        // The last level ends in the game summary, so this is never the last one.
        ui_renderer->draw_level_complete(summary_lines, false);
    } else if (state == State::game_complete) {
        ui_renderer->draw_game_complete(
            {"전체 점수 " + std::to_string(total_score) + " / " + std::to_string(total_trials)});
    } else if (state == State::license) {
        ui_renderer->draw_license(license_scroll_offset);
    }
    // Drawn after the state's screen and before presenting, so that it lies on top and still
    // belongs to this frame.
    for (const auto& extension : extensions_) extension->draw_over(*this);
    screen->present();
}

// Draws from the top down: bar, board with picture or prompt, then either the study text or the
// options. Each of the two early returns ends the frame's play drawing, so no option or focus ring
// shows while something is still to be studied.
void ChoiceGame::_draw_gameplay() {
    if (level_study_active()) {
        _draw_study_screen();
        return;
    }
    assert(board_rect && prompt_rect && "the play screen is drawn only after a level has been laid out");
    const Trial& trial = level_manager->get_current_trial();
    const LevelInfo info = level_manager->get_level_info();
    const LanguageManager& lang = *language_manager;
    const media::Rect board = *board_rect;

    ui_renderer->draw_top_bar(
        {std::string(lang.get_text("level")) + " " + std::to_string(info.level),
         std::string(lang.get_text("question")) + " " + std::to_string(info.question) + " / " +
             std::to_string(info.total_questions)},
        std::string(lang.get_text(study_phase ? "study_now" : "pick_answer")),
        std::vector<std::string>{std::string(lang.get_text("score")) + " " + std::to_string(info.score)});

    draw_panel(*screen, board, COLORS::WHITE, COLORS::PANEL_BORDER, 24);

    const media::Font& font_medium = *ui_renderer->font_medium;
    if (!trial.image.empty()) {
        // The picture fits a square of at most 300 that also leaves 12 pixels above and below it
        // in the board: a board 250 high allows 226.
        if (const IconPtr picture = load_icon(trial.image, std::min(300, board.height - 24))) {
            blit_centered(*screen, picture, board.center());
        } else if (!IS_WEB_PLATFORM) {
            draw_wrapped_text(*screen, trial.prompt, font_medium, COLORS::BLACK, *prompt_rect);
        }
    } else {
        _draw_center_text(*prompt_rect, trial.prompt, font_medium, FONT_SIZE_MEDIUM);
    }

    if (study_phase) {
        // The study box stands where the board ends, not at a fixed height, and the hint hangs
        // from the box in turn. With a medium font of 49 the box is 107 high.
        const media::Rect study_box{board.x, board.bottom() + 26, board.width,
                                    static_cast<int>(FONT_SIZE_MEDIUM * 2.2)};
        draw_panel(*screen, study_box, COLORS::SOFT_BLUE, COLORS::PANEL_BORDER, 18);
        _draw_center_text(study_box, trial.study_text, font_medium, FONT_SIZE_MEDIUM);
        const media::Rect hint{board.x, study_box.bottom() + 18, board.width,
                               static_cast<int>(FONT_SIZE_SMALL * 1.8)};
        _draw_center_text(hint, std::string(lang.get_text("study_continue")), *ui_renderer->font_small,
                          FONT_SIZE_SMALL, 700);
        return;
    }

    for (std::size_t i = 0; i < option_rects.size(); ++i) {
        const media::Rect& rect = option_rects[i];
        // One option picture is enough to make every option a picture panel. An option without an
        // entry, or whose picture does not load, keeps its empty panel, so the number and places
        // of the options stay the same.
        if (!trial.option_images.empty()) {
            draw_panel(*screen, rect, COLORS::WHITE, COLORS::PANEL_BORDER, 18, 3);
            if (i < trial.option_images.size()) {
                if (const IconPtr picture =
                        load_icon(trial.option_images[i], std::min(rect.width, rect.height) - 16)) {
                    blit_centered(*screen, picture, rect.center());
                }
            }
            continue;
        }
        // Both branches give a temporary string, and the reference keeps it alive until the end of
        // this pass, which the string_view passed to draw_button relies on.
        const std::string& label = i < trial.options.size() ? trial.options[i] : std::string();
        // In the browser the button is drawn without its label, because the content block added
        // below carries the text; drawing both would show it twice.
        draw_button(*screen, rect, IS_WEB_PLATFORM ? std::string_view() : std::string_view(label), font_medium,
                    COLORS::WHITE, COLORS::PANEL_BORDER, COLORS::BLACK);
        if (IS_WEB_PLATFORM) {
            _add_web_content_block(rect, label,
                                   {{"fontSize", static_cast<long long>(FONT_SIZE_MEDIUM)},
                                    {"fontWeight", 800LL},
                                    {"color", COLORS::BLACK},
                                    {"paddingX", 14LL},
                                    {"paddingY", 8LL},
                                    {"lineHeight", 1.15}});
        }
    }

    // Comes after the loop so that no later button paints over the ring. Without options there is
    // nothing to index.
    if (!option_rects.empty()) {
        assert(keyboard_focus_index >= 0 && keyboard_focus_index < static_cast<int>(option_rects.size()) &&
               "the keyboard focus names one of the options");
        draw_rect_focus(*screen, option_rects[keyboard_focus_index], COLORS::ACCENT);
    }
}

// Works in two passes: it first adds up what title and picture take and fits the lines into the
// rest, then draws downward with y. The heights counted in the first pass must match the steps of
// the second. An index past the last study screen throws from at().
void ChoiceGame::_draw_study_screen() {
    assert(board_rect && "study screens are drawn only after a level has been laid out");
    const StudyScreen& study = study_screens.at(study_index);
    const LevelInfo info = level_manager->get_level_info();
    const LanguageManager& lang = *language_manager;

    const int text_line = static_cast<int>(FONT_SIZE_MEDIUM * 1.6);
    const int small_line = static_cast<int>(FONT_SIZE_SMALL * 1.8);

    ui_renderer->draw_top_bar(
        {std::string(lang.get_text("level")) + " " + std::to_string(info.level)},
        std::string(lang.get_text("study_now")),
        std::vector<std::string>{std::to_string(study_index + 1) + " / " + std::to_string(study_screens.size())});

    // Keeps the play board's left, top and width but reaches down to 110 above the screen's
    // bottom. The hint needs that strip: with a small font of 34 it takes a gap of 16 and a line
    // of 61.
    const media::Rect board{board_rect->x, board_rect->y, board_rect->width, SCREEN_HEIGHT - board_rect->y - 110};
    draw_panel(*screen, board, COLORS::WHITE, COLORS::PANEL_BORDER, 24);

    // Null both when no picture is named and when it fails to load; either way it takes no room
    // and the lines move up.
    const IconPtr picture = study.image.empty() ? nullptr : load_icon(study.image, 260);

    // The 52 holds the 26 above the first item, the 10 under a title and the free space at the
    // bottom, which is 16 with a title and 26 without.
    int used = 52;
    if (!study.title.empty()) used += text_line;
    if (picture) used += picture->height + 14;
    const int room = board.height - used;

    const int count = static_cast<int>(study.lines.size());
    int line_size = FONT_SIZE_MEDIUM;
    int line_step = text_line + 4;
    // Shrinks only when the normal step does not fit. With fonts of 49 and 34, six lines need 6 x
    // 82 = 492; in a room of 400 the step becomes 66 and the font 44. The room can be negative
    // after a tall picture. The lower bounds, here a step of 42 and a font of 34, come before
    // fitting the room.
    if (count > 0 && line_step * count > room) {
        line_step = std::max(static_cast<int>(FONT_SIZE_SMALL * 1.25), floor_div(room, count));
        line_size = std::max(FONT_SIZE_SMALL, static_cast<int>(line_step / 1.5));
    }
    const media::Font& line_font = ui_renderer->font_at(line_size);

    int y = board.y + 26;
    if (!study.title.empty()) {
        const media::Rect title_line{board.x + 24, y, board.width - 48, text_line};
        _draw_center_text(title_line, study.title, *ui_renderer->font_medium, FONT_SIZE_MEDIUM);
        y = title_line.bottom() + 10;
    }
    if (picture) {
        screen->blit_shared(picture, board.centerx() - picture->width / 2, y);
        y += picture->height + 14;
    }
    for (const std::string& line : study.lines) {
        _draw_center_text({board.x + 30, y, board.width - 60, line_step}, line, line_font, line_size);
        y += line_step;
    }

    const media::Rect hint{board.x, board.bottom() + 16, board.width, small_line};
    _draw_center_text(hint, std::string(lang.get_text("study_continue")), *ui_renderer->font_small, FONT_SIZE_SMALL,
                      700);
}

// The browser build uses font_size and weight, the other builds use font, so callers must pass a
// font and a size that belong together.
void ChoiceGame::_draw_center_text(const media::Rect& rect, const std::string& text, const media::Font& font,
                                   int font_size, int weight) {
    if (IS_WEB_PLATFORM) {
        _add_web_content_block(rect, text,
                               {{"fontSize", static_cast<long long>(font_size)},
                                {"fontWeight", static_cast<long long>(weight)},
                                {"color", COLORS::BLACK},
                                {"paddingX", 16LL},
                                {"paddingY", 10LL},
                                {"lineHeight", 1.25}});
    } else {
        draw_wrapped_text(*screen, text, font, COLORS::BLACK, rect);
    }
}

void ChoiceGame::_reset_web_content_blocks() { _web_content_blocks.clear(); }

void ChoiceGame::_add_web_content_block(const media::Rect& rect, const std::string& text,
                                        const std::vector<std::pair<std::string, StyleInput>>& style) {
    // Empty text leaves no block, so callers need not check their strings first.
    if (!IS_WEB_PLATFORM || text.empty()) return;
    _web_content_blocks.push_back(make_content_block(rect, text, style));
}

// Hands out a copy, which stays whole when the next frame clears the list.
std::vector<ContentBlock> ChoiceGame::_build_web_content_blocks() const { return _web_content_blocks; }

StyleValue ChoiceGame::_css_color(const StyleInput& value) {
    return std::visit(
        [](const auto& v) -> StyleValue {
            // The test is made at compile time for each type the variant can hold, and the fixed
            // return type lets the branches differ. BLACK {52, 52, 48} becomes "#343430": seven
            // characters and the closing zero fill the buffer exactly.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, media::Color>) {
                char text[8];
                std::snprintf(text, sizeof text, "#%02x%02x%02x", v.r, v.g, v.b);
                return std::string(text);
            } else {
                return v;
            }
        },
        value);
}

// Returns the picture scaled to fit a square of max_size, or null. Name and size together form the
// key, so one file wanted at two sizes is loaded and kept twice.
IconPtr ChoiceGame::load_icon(const std::string& file_name, int max_size) {
    const auto key = std::make_pair(file_name, max_size);
    if (const auto found = icon_cache_.find(key); found != icon_cache_.end()) return found->second;

    IconPtr result;
    std::optional<media::Image> loaded = backend_.load_image(utf8_path(get_resource_path("assets/icons/" + file_name)));
    if (loaded && !loaded->empty()) {
        // The smaller ratio keeps the proportions, and the cap of 1.0 means a picture is never
        // enlarged. At a max_size of 300, 800 x 400 gives 0.375 and so 300 x 150.
        const double scale = std::min({static_cast<double>(max_size) / loaded->width,
                                       static_cast<double>(max_size) / loaded->height, 1.0});
        if (scale < 1.0) {
            // A very thin picture could be cut to zero: 2000 x 2 at 260 has a scaled height of
            // 0.26, which is raised to 1.
            const int width = std::max(1, static_cast<int>(loaded->width * scale));
            const int height = std::max(1, static_cast<int>(loaded->height * scale));
            result = std::make_shared<const media::Image>(media::scale_smooth(*loaded, width, height));
        } else {
            result = std::make_shared<const media::Image>(std::move(*loaded));
        }
    }
    // A failed load is stored too, as null. Otherwise a missing file would be looked for again in
    // every frame.
    icon_cache_.emplace(key, result);
    return result;
}

}  // namespace kelmiro
