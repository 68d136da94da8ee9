// The players' screens on the desktop; see player_screens.hpp. Every action goes
// through players::PlayerSession, so a refused name or a failed write changes nothing
// and shows its sentence; the engine only hears which folder the rows go to.
#include "players/player_screens.hpp"

#include <algorithm>

#include "constants.hpp"
#include "platform_utils.hpp"
#include "senior_helpers.hpp"

namespace kelmiro {
namespace {

constexpr int MARGIN = 80;
constexpr int GAP = 24;

bool is_arrow(media::Key key) {
    return key == media::Key::Left || key == media::Key::Right || key == media::Key::Up || key == media::Key::Down;
}

// The point that a left mouse button or a finger pressed, if the event is such a press.
std::optional<media::Point> pressed_at(const media::Event& event, const media::Screen& screen) {
    // Button 1 alone passes for the mouse; the next test then turns away whatever is neither a
    // mouse press nor a finger going down.
    if (event.type == media::Event::Type::MouseButtonDown && event.button != 1) return std::nullopt;
    if (event.type != media::Event::Type::MouseButtonDown && event.type != media::Event::Type::FingerDown)
        return std::nullopt;
    return get_touch_pos(event, screen);
}

// A row of buttons of one height, each as wide as its label needs, centred on the screen.
std::vector<media::Rect> centred_row(const std::vector<std::string>& labels, const media::Font& font, int y,
                                     int height, int least_width) {
    std::vector<int> widths;
    int total = 0;
    for (const std::string& label : labels) {
        widths.push_back(std::max(least_width, font.size(label).width + 64));
        total += widths.back();
    }
    // There is one gap fewer than there are labels: three buttons at a least width of 220 take 660
    // + 2 * 24 = 708 pixels, so the row starts 354 pixels left of the centre.
    total += GAP * (static_cast<int>(labels.size()) - 1);
    std::vector<media::Rect> rects;
    int x = SCREEN_WIDTH / 2 - total / 2;
    for (const int width : widths) {
        rects.push_back({x, y, width, height});
        x += width + GAP;
    }
    return rects;
}

// The medium font for a label that fits the width, else the largest smaller size that does.
const media::Font& label_font(UIRenderer& ui, const std::string& label, int width) {
    if (ui.font_medium->size(label).width <= width) return *ui.font_medium;
    if (ui.font_small->size(label).width <= width) return *ui.font_small;
    // The small size shrinks by the ratio of room to label width, so a label twice as wide as its
    // room gets half the small size, but not less than 16. The inner max keeps an unmeasurable
    // label of width 0 from dividing by zero.
    const int size = std::max(16, FONT_SIZE_SMALL * width / std::max(1, ui.font_small->size(label).width));
    return ui.font_at(size);
}

}  // namespace

// The callbacks given to the session and the settings hold this object's address, so it must stay
// where it was built. They reach the engine through game_, which is null until open, an event or a
// frame sets it; choosing a player before that would go through a null pointer.
PlayerScreens::PlayerScreens(std::filesystem::path session_dir, std::string game_key)
    : session_(std::move(session_dir), std::move(game_key),
               [this](const std::filesystem::path& folder) { return game_->set_session_dir(folder); }) {
    // The rows are handed over as a function, not as a list, so they can be built anew from the
    // players listed at that time.
    settings_.add_section({players::player_text("players"), [this] { return player_rows(); }});
    settings_.set_back([this] { leave_settings(); });
}

void PlayerScreens::leave_settings() {
    // A chooser with nobody left on it would only ask for the guest.
    go(settings_from_ == Page::chooser && session_.list().empty() ? Page::game : settings_from_);
}

// game_ has to be set before go, because laying out a page measures text with the game's renderer,
// and the list has to be loaded before it decides the first page.
void PlayerScreens::open(ChoiceGame& game) {
    game_ = &game;
    session_.load();
    go(session_.list().empty() ? Page::game : Page::chooser);
}

media::Rect PlayerScreens::field_rect() const {
    const UIRenderer& ui = *game_->ui_renderer;
    const int width = std::min(900, SCREEN_WIDTH - 2 * MARGIN);
    const int height = ui.medium_line + 40;
    // The place follows from what draw_screen puts above it: the title from 60 down, 50 pixels of
    // space, the help line, and 20 pixels more. The same rectangle goes to the layout, the drawing
    // and the backend's text input, so all three stay in step when it changes.
    return {SCREEN_WIDTH / 2 - width / 2, 60 + ui.large_line + 40 + ui.small_line + 30, width, height};
}

bool PlayerScreens::corner_shown(const ChoiceGame& game) const { return game.state == State::menu; }

// picked_ is set by pick for the guest as well and stays set, so the name and "사용자 바꾸기" remain in
// the corner even after the last player is removed from the list.
bool PlayerScreens::someone_plays() const { return picked_ || !session_.list().empty(); }

// The one place where page_ changes. Leaving the name dialog by whatever way, be it a button, Esc
// or a finished name, therefore ends the text input here, and callers need not do it themselves.
void PlayerScreens::go(Page page) {
    if (typing_ && page != Page::name_entry) close_name_entry();
    // A sentence belongs to the page that showed it.
    problem_.clear();
    page_ = page;
    if (page == Page::chooser) {
        // Another copy of the game may have changed the list meanwhile.
        session_.load();
        chooser_page_ = 0;
    }
    if (page == Page::settings) settings_.open();
    // The controls are rebuilt before the focus is chosen, because a focus is an index into them.
    // layout may carry over the index from the page just left, which the choice below replaces.
    layout();
    // The chooser and the dialogs start with the focus on their first button; the
    // start screen's corner has none until an arrow key asks for it.
    if (page == Page::game)
        controls_.set_focus(std::nullopt);
    else if (page == Page::confirm_remove)
        controls_.set_focus(static_cast<int>(controls_.items().size()) - 1);  // "취소": the safe answer
    else if (page == Page::name_entry)
        controls_.set_focus(std::nullopt);
    else
        controls_.focus_first();
}

// The chooser is only up between sessions, where the game always moves its rows.
void PlayerScreens::pick(int id) {
    // Id 0 stands for the guest. The choice comes before go so that the start screen is laid out
    // for whoever plays now.
    session_.choose(id);
    picked_ = true;
    go(Page::game);
}

void PlayerScreens::open_name_entry(int rename_id) {
    rename_id_ = rename_id;
    // Taken before go replaces page_, since confirming and cancelling both return to this page.
    entry_from_ = page_;
    problem_.clear();
    std::string name;
    for (const players::Player& p : session_.list())
        if (p.id == rename_id) name = p.name;
    field_.set_text(name);
    // The field is filled before the page is shown, and typing_ is set once the input has started.
    // From then on go knows that there is an input to stop when another page follows.
    go(Page::name_entry);
    game_->backend().start_text_input(field_rect());
    typing_ = true;
}

void PlayerScreens::close_name_entry() {
    game_->backend().stop_text_input();
    typing_ = false;
}

void PlayerScreens::confirm_name() {
    // What the input method still composes is part of what the player sees as typed.
    const std::string typed = field_.text() + field_.composition();
    const players::PlayerSession::Change change =
        rename_id_ ? session_.rename(rename_id_, typed) : session_.add(typed);
    // A refusal leaves the dialog open with the typed text in place and the text input still
    // running, so the player can correct the name and confirm again.
    if (!change.ok) {
        problem_ = change.problem;
        return;
    }
    problem_.clear();
    // A player added from the chooser is the one who plays now.
    if (!rename_id_ && entry_from_ == Page::chooser) {
        pick(change.id);
        return;
    }
    // Reached after a rename, and after adding a player from the settings; there the current
    // player stays as before, because pick is not called.
    go(entry_from_);
}

std::vector<SettingsRow> PlayerScreens::player_rows() {
    std::vector<SettingsRow> rows;
    for (const players::Player& p : session_.list()) {
        // The buttons' actions run long after this loop, so they hold a copy of the id rather than
        // a reference to the player.
        const int id = p.id;
        rows.push_back({p.name,
                        {{RENAME, [this, id] { open_name_entry(id); }},
                         {REMOVE, [this, id] {
                              // This just notes who is meant; the player is removed when the
                              // dialog's own button is pressed.
                              remove_id_ = id;
                              go(Page::confirm_remove);
                          }}}});
    }
    rows.push_back({NEW_PLAYER, {{"추가", [this] { open_name_entry(0); }}}});
    return rows;
}

// ---- Layout ----------------------------------------------------------------------------

void PlayerScreens::layout() {
    // The focus outlives a rebuild as a bare index, which is what lets layout run for each event
    // and frame without losing it. Should the new page have fewer controls, say 4 where index 5
    // had the focus, or an inert one at that index, the focus is dropped below.
    const std::optional<int> focus = controls_.focus();
    controls_.clear();
    switch (page_) {
        case Page::game: layout_corner(); break;
        case Page::chooser: layout_chooser(); break;
        case Page::settings: settings_.layout(controls_, *game_->ui_renderer); break;
        case Page::name_entry: layout_name_entry(); break;
        case Page::confirm_remove: layout_confirm_remove(); break;
    }
    const int count = static_cast<int>(controls_.items().size());
    controls_.set_focus(focus && *focus < count && !controls_.items()[static_cast<std::size_t>(*focus)].inert
                            ? focus
                            : std::nullopt);
}

void PlayerScreens::layout_chooser() {
    UIRenderer& ui = *game_->ui_renderer;
    const std::vector<players::Player> players = session_.by_recent();
    const int button_height = std::max(96, ui.medium_line + 40);
    const int top = 60 + ui.large_line + 40;
    // The bar of fixed buttons is placed from the bottom up, and the names get the height left
    // between it and the title.
    const int bar_y = SCREEN_HEIGHT - 40 - button_height;
    const int count = static_cast<int>(players.size());
    // Three columns, or two when a long name would not fit a third of the width.
    const int third = (SCREEN_WIDTH - 2 * MARGIN - 2 * GAP) / 3 - 32;
    const bool long_name = std::any_of(players.begin(), players.end(), [&](const players::Player& p) {
        return ui.font_small->size(p.name).width > third;
    });
    // The lower bound of 1 matters when nobody is listed: columns is a divisor below. One player
    // gets a single column, and five get three columns, or two if a name is long.
    const int columns = std::clamp(count, 1, long_name ? 2 : 3);
    // The last row needs no gap beneath it, so one gap is added back before dividing. With buttons
    // of 96 and 456 pixels of room, (456 + 24) / 120 gives 4 rows, which fill the room exactly;
    // without it the result would be 3.
    const int rows = std::max(1, (bar_y - GAP - top + GAP) / (button_height + GAP));
    const int per_page = rows * columns;
    // Rounds up: 13 players at 12 a page give (13 + 11) / 12 = 2 pages. An empty list still counts
    // as one page, so that the clamp below has a valid range.
    const int pages = std::max(1, (count + per_page - 1) / per_page);
    // The list or the space may have changed since the page number was set, so it is brought back
    // into range before it selects names.
    chooser_page_ = std::clamp(chooser_page_, 0, pages - 1);

    const int cell_width = std::min(420, (SCREEN_WIDTH - 2 * MARGIN - GAP * (columns - 1)) / columns);
    const int grid_width = columns * cell_width + (columns - 1) * GAP;
    const media::Rect grid{SCREEN_WIDTH / 2 - grid_width / 2, top, grid_width, rows * (button_height + GAP)};
    const int first = chooser_page_ * per_page;
    // The last page holds the remainder: with 13 players and 12 a page, the second page starts at
    // 12 and shows 1.
    const int shown = std::min(per_page, count - first);
    const std::vector<media::Rect> cells = get_grid_rects(grid, shown, columns, button_height, GAP);
    for (int i = 0; i < shown; ++i) {
        const players::Player player = players[static_cast<std::size_t>(first + i)];
        const media::Font* font = &label_font(ui, player.name, cell_width - 32);
        // The names are added before the fixed buttons, so on opening the chooser the focus falls
        // on the first name by_recent gives, or on the new player's button if there are no names.
        controls_.add({cells[static_cast<std::size_t>(i)], player.name, [this, id = player.id] { pick(id); }, false,
                       false, font});
    }

    const std::vector<std::string> labels{NEW_PLAYER, GUEST, SETTINGS};
    const std::vector<media::Rect> bar = centred_row(labels, *ui.font_medium, bar_y, button_height, 220);
    controls_.add({bar[0], NEW_PLAYER, [this] { open_name_entry(0); }, true, false, ui.font_medium.get()});
    controls_.add({bar[1], GUEST, [this] { pick(0); }, true, false, ui.font_medium.get()});
    controls_.add({bar[2], SETTINGS, [this] {
                       settings_from_ = Page::chooser;
                       go(Page::settings);
                   },
                   true, false, ui.font_medium.get()});
    // These actions change just the page number; the layout at the end of handle_event then puts
    // the other names in place.
    if (pages > 1) {
        const int w = std::max(160, ui.font_small->size(control_text("next_page")).width + 48);
        const int h = button_height;
        controls_.add({{24, bar_y, w, h}, control_text("previous_page"),
                       [this] { chooser_page_ = std::max(0, chooser_page_ - 1); }});
        controls_.add({{SCREEN_WIDTH - 24 - w, bar_y, w, h}, control_text("next_page"), [this, pages] {
                           chooser_page_ = std::min(pages - 1, chooser_page_ + 1);
                       }});
    }
}

void PlayerScreens::layout_name_entry() {
    UIRenderer& ui = *game_->ui_renderer;
    const media::Rect field = field_rect();
    const int button_height = std::max(88, ui.medium_line + 30);
    // Two lines of small text, each 8 pixels taller than its font, are kept free below the field
    // for the sentence about a refused name; draw_screen wraps it into the same height. On a low
    // screen the row moves up to stay 40 pixels above the bottom edge.
    const int y = field.bottom() + 40 + 2 * (ui.small_line + 8) + 30;
    const std::vector<media::Rect> row =
        centred_row({CONFIRM, CANCEL}, *ui.font_medium, std::min(y, SCREEN_HEIGHT - 40 - button_height),
                    button_height, 240);
    controls_.add({row[0], CONFIRM, [this] { confirm_name(); }, true, false, ui.font_medium.get()});
    controls_.add({row[1], CANCEL, [this] { go(entry_from_); }, false, false, ui.font_medium.get()});
}

void PlayerScreens::layout_confirm_remove() {
    UIRenderer& ui = *game_->ui_renderer;
    const int button_height = std::max(88, ui.medium_line + 30);
    const int y = SCREEN_HEIGHT / 2 + ui.medium_line + 40;
    // Cancel has to stay the last control: go puts the focus on the last one, so that a hasty
    // Return or Space does not remove anybody.
    const std::vector<media::Rect> row = centred_row({REMOVE, CANCEL}, *ui.font_medium, y, button_height, 240);
    controls_.add({row[0], REMOVE,
                   [this] {
                       const players::PlayerSession::Change change = session_.remove(remove_id_);
                       go(Page::settings);
                       // Set after go, since go clears the sentence. The settings page then shows
                       // why the removal failed.
                       if (!change.ok) problem_ = change.problem;
                   },
                   false, false, ui.font_medium.get()});
    controls_.add({row[1], CANCEL, [this] { go(Page::settings); }, true, false, ui.font_medium.get()});
}

void PlayerScreens::layout_corner() {
    if (!corner_shown(*game_)) return;
    UIRenderer& ui = *game_->ui_renderer;
    // Above the title (which starts 90 pixels down), at the screen's two top corners.
    const int height = std::min(62, ui.small_line + 18);
    const int y = 14;
    // Places are worked out from the right edge inwards: "설정" first, then "사용자 바꾸기" 12 pixels to
    // its left.
    int right = SCREEN_WIDTH - 20;
    const int settings_width = ui.font_small->size(SETTINGS).width + 44;
    const int change_width = ui.font_small->size(CHANGE_PLAYER).width + 44;
    right -= settings_width;
    const media::Rect settings{right, y, settings_width, height};
    right -= 12 + change_width;
    const media::Rect change{right, y, change_width, height};
    // Before any player exists there is nobody to change to: "설정" stands alone, where
    // it will stay, so that the first player can be added without a keyboard.
    if (someone_plays()) controls_.add({change, CHANGE_PLAYER, [this] { go(Page::chooser); }});
    controls_.add({settings, SETTINGS, [this] {
                       settings_from_ = Page::game;
                       go(Page::settings);
                   }});
}

// ---- Events -----------------------------------------------------------------------------

bool PlayerScreens::handle_event(ChoiceGame& game, const media::Event& event) {
    game_ = &game;
    using Type = media::Event::Type;
    using media::Key;
    // Presses are tested against rectangles, so these are brought up to date with the game's state
    // and the list before the event is looked at.
    layout();
    const bool key = event.type == Type::KeyDown && !event.repeat;

    if (page_ == Page::game) {
        // During play the layer keeps out of the way: without a focus no later key can press a
        // corner button, and the event goes on to the game.
        if (game.state != State::menu) {
            controls_.set_focus(std::nullopt);
            return false;
        }
        // S opens the settings as the corner's "설정" does.
        if (key && event.key == Key::S) {
            settings_from_ = Page::game;
            go(Page::settings);
            return true;
        }
        if (!corner_shown(game)) return false;
        if (key && is_arrow(event.key)) return controls_.key(event.key);
        // Space and Return belong to the corner only while one of its buttons has the focus;
        // otherwise the start screen gets them. Esc likewise gives up the focus first, and a
        // second Esc reaches the game.
        if (key && controls_.focus() && (event.key == Key::Space || event.key == Key::Return))
            return controls_.key(event.key);
        if (key && controls_.focus() && event.key == Key::Escape) {
            controls_.set_focus(std::nullopt);
            return true;
        }
        if (const auto point = pressed_at(event, *game.screen)) return controls_.press(*point);
        return false;
    }

    // The layer's own pages take every event.
    if (page_ == Page::name_entry) {
        // The field is asked first, with held keys included, and the keys below act on what it
        // leaves. Whatever it takes also clears the sentence about the previous name.
        if (field_.edit(event)) {
            problem_.clear();
            return true;
        }
        if (key && (event.key == Key::Return || event.key == Key::KeypadEnter)) {
            // Return presses the button that the arrows have reached, which may be the cancel
            // button; with no focus it confirms the name. The keypad's Enter is passed on as
            // Return, so both act alike.
            if (controls_.focus())
                controls_.key(Key::Return);
            else
                confirm_name();
            return true;
        }
        if (key && event.key == Key::Escape) {
            go(entry_from_);
            return true;
        }
        // Space is typed text here, never a press of a button.
        if (key && is_arrow(event.key)) controls_.key(event.key);
    } else if (key) {
        if (event.key == Key::Escape) {
            // On the chooser Esc does nothing: someone has to be picked, if only the guest.
            if (page_ == Page::confirm_remove)
                go(Page::settings);
            else if (page_ == Page::settings)
                leave_settings();
        } else {
            controls_.key(event.key);
        }
    }
    if (const auto point = pressed_at(event, *game.screen)) controls_.press(*point);
    // The action may have turned the chooser's page or led to another screen, so the controls are
    // laid out again for the next frame. For the start screen go has already done this.
    if (page_ != Page::game) layout();
    return true;
}

// ---- Drawing ----------------------------------------------------------------------------

bool PlayerScreens::draw_screen(ChoiceGame& game) {
    game_ = &game;
    if (page_ == Page::game) return false;
    layout();
    UIRenderer& ui = *game.ui_renderer;
    media::Screen& screen = *game.screen;
    switch (page_) {
        case Page::game: break;
        case Page::chooser:
            ui._center_text(*ui.font_large, CHOOSER_TITLE, 60 + ui.large_line / 2, COLORS::BLACK);
            break;
        case Page::settings:
            settings_.draw(screen, ui, controls_);
            if (!problem_.empty())
                ui._center_text(*ui.font_small, problem_, 50 + ui.large_line + 4, COLORS::ERROR);
            // Returns early because the settings screen was given the controls to draw itself;
            // falling through would draw them a second time.
            return true;
        case Page::name_entry: {
            ui._center_text(*ui.font_large, rename_id_ ? RENAME : NEW_PLAYER, 60 + ui.large_line / 2, COLORS::BLACK);
            const media::Rect field = field_rect();
            ui._center_text(*ui.font_small, std::string(NAME_ASKED) + " " + players::player_text("nameHelp"),
                            field.y - 20 - ui.small_line / 2, COLORS::DARK_GRAY);
            field_.draw(screen, field, *ui.font_medium);
            if (!problem_.empty())
                draw_wrapped_text(screen, problem_, *ui.font_small, COLORS::ERROR,
                                  {MARGIN, field.bottom() + 24, SCREEN_WIDTH - 2 * MARGIN, 2 * (ui.small_line + 8)},
                                  8);
            break;
        }
        case Page::confirm_remove: {
            std::string name;
            for (const players::Player& p : session_.list())
                if (p.id == remove_id_) name = p.name;
            // A name too wide for the large font is drawn in the medium one, while its place is
            // reckoned from the large line height in both cases.
            const media::Font& name_font =
                ui.font_large->size(name).width <= SCREEN_WIDTH - 2 * MARGIN ? *ui.font_large : *ui.font_medium;
            ui._center_text(name_font, name, SCREEN_HEIGHT / 2 - ui.medium_line - ui.large_line / 2 - 20,
                            COLORS::BLACK);
            draw_wrapped_text(screen, REMOVE_QUESTION, *ui.font_medium, COLORS::BLACK,
                              {MARGIN, SCREEN_HEIGHT / 2 - ui.medium_line, SCREEN_WIDTH - 2 * MARGIN,
                               2 * ui.medium_line},
                              8);
            break;
        }
    }
    controls_.draw(screen, *ui.font_small);
    return true;
}

void PlayerScreens::draw_over(ChoiceGame& game) {
    game_ = &game;
    if (page_ != Page::game || !corner_shown(game)) return;
    layout();
    UIRenderer& ui = *game.ui_renderer;
    media::Screen& screen = *game.screen;
    if (someone_plays()) {
        const std::string who = session_.current_label();
        const int height = std::min(62, ui.small_line + 18);
        // The name starts at 24 and keeps 40 pixels clear of the first button: with that button at
        // x = 900, it has 836 pixels. A wider name is drawn at three quarters of the small size.
        const int room = controls_.items().front().rect.x - 40 - 24;
        const media::Font& font =
            ui.font_small->size(who).width <= room ? *ui.font_small : ui.font_at(FONT_SIZE_SMALL * 3 / 4);
        const auto label = font.render_shared(who, COLORS::BLACK);
        screen.blit_shared(label, 24, 14 + height / 2 - label->height / 2);
    }
    controls_.draw(screen, *ui.font_small);
}

PlayerScreens* attach_player_screens(ChoiceGame& game) {
    if (game.guest_session_dir().empty()) return nullptr;
    // The layer reads the list and settles its first page before the game takes it over. Ownership
    // then moves to the game, so the pointer handed back must not be deleted.
    auto layer = std::make_unique<PlayerScreens>(game.guest_session_dir(), game.session_logger->game_key);
    layer->open(game);
    return &game.attach(std::move(layer));
}

}  // namespace kelmiro
