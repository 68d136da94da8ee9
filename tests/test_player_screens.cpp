// The players' screens on the real SDL backend (SDL's dummy video driver): real SDL
// events queued and translated, the real game and store on real folders. The chooser
// by keys, mouse and touch; the start screen's corner; names added, refused, renamed
// and removed; two players and the guest each playing, every row in its own file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "constants.hpp"
#include "files.hpp"
#include "game.hpp"
#include "game_driver.hpp"
#include "media/damage_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "players/player_screens.hpp"
#include "python.hpp"
#include "sdl_events.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using Page = PlayerScreens::Page;

SDL_Event touch_event(media::Point at) { return finger_event(at, {SCREEN_WIDTH, SCREEN_HEIGHT}); }

SDL_Event text_event(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
    return e;
}

SDL_Event editing_event(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, text.c_str(), sizeof e.edit.text - 1);
    e.edit.start = 1;
    return e;
}

class PlayerScreensTest : public ::testing::Test {
protected:
    fs::path session_dir() const { return dir.path() / "session_logs"; }
    fs::path guest_file() const { return session_dir() / "norvik_39_kelmiro_sessions.csv"; }
    fs::path file_of(int id) const { return players::player_session_file(session_dir(), id, Game::SESSION_NAME); }

    void start(const std::string& list = "") {
        if (!list.empty()) write_bytes(players::list_file(session_dir()), list);
        game = std::make_unique<Game>(backend, scene_options(session_dir()));
        layer = attach_player_screens(*game);
        ASSERT_NE(layer, nullptr);
        play_frame(*game);
    }
    // One real SDL event through the queue, then a whole frame.
    void send(SDL_Event event) {
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        play_frame(*game);
    }
    void key(SDL_Keycode sym) { send(key_event(sym)); }
    const Control& control(const std::string& label) const {
        for (const Control& c : layer->controls().items())
            if (c.label == label) return c;
        throw std::runtime_error("no control " + label);
    }
    std::string focused() const {
        const auto focus = layer->controls().focus();
        return focus ? layer->controls().items()[static_cast<std::size_t>(*focus)].label : "(none)";
    }
    media::Color window_pixel(int x, int y) const {
        SDL_Surface* s = SDL_GetWindowSurface(backend.window());
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        Uint32 value = 0;
        std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        media::Color c;
        SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
        return c;
    }
    // The focus ring sits 6 pixels outside its button, 4 pixels wide.
    bool ring_around(const media::Rect& rect) const { return window_pixel(rect.x - 4, rect.centery()) == COLORS::ACCENT; }
    // From the start screen: one level answered by Enter, on into the next level, then Esc.
    void play_one_level() {
        ASSERT_EQ(game->state, State::menu);
        key(SDLK_RETURN);
        while (game->state == State::playing) {
            key(SDLK_RETURN);
            finish_feedback(*game);
        }
        ASSERT_EQ(game->state, State::level_complete);
        key(SDLK_SPACE);
        key(SDLK_ESCAPE);
        ASSERT_EQ(game->state, State::menu);
    }

    TempDir dir;
    media::SdlBackend backend;
    std::unique_ptr<Game> game;
    PlayerScreens* layer = nullptr;
};

TEST_F(PlayerScreensTest, WithoutAListTheStartScreenGainsOnlySettingsAndMakesNoPlayersFolder) {
    start();
    EXPECT_EQ(layer->page(), Page::game);
    EXPECT_EQ(game->state, State::menu);
    ASSERT_EQ(layer->controls().items().size(), 1u);
    const media::Rect settings = control(PlayerScreens::SETTINGS).rect;
    EXPECT_EQ(focused(), "(none)");
    // The whole window as the plain engine draws it, apart from the "설정" button.
    const auto whole_window = [this] {
        std::vector<media::Color> pixels;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) pixels.push_back(window_pixel(x, y));
        return pixels;
    };
    const std::vector<media::Color> with_layer = whole_window();
    // The same start screen from a game without the layer.
    layer = nullptr;
    game = std::make_unique<Game>(backend, scene_options(session_dir()));
    backend.damage_screen().invalidate();
    play_frame(*game);
    const std::vector<media::Color> without = whole_window();
    int differ_outside = 0, differ_inside = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x);
            if (with_layer[i] == without[i]) continue;
            ++(settings.collidepoint(x, y) ? differ_inside : differ_outside);
        }
    EXPECT_EQ(differ_outside, 0) << "pixels changed outside the settings button";
    EXPECT_GT(differ_inside, 0) << "the settings button is drawn";

    // The button opens the settings by every means the corner has, as S does; leaving
    // them comes back to the start screen with "설정" alone, and nothing is written.
    for (const std::string how : {"mouse", "touch", "enter", "space", "s"}) {
        SCOPED_TRACE(how);
        game.reset();
        start();
        if (how == "mouse") {
            send(click_event(settings.center()));
        } else if (how == "touch") {
            send(touch_event(settings.center()));
        } else if (how == "s") {
            key(SDLK_s);
        } else {
            key(SDLK_RIGHT);
            EXPECT_EQ(focused(), PlayerScreens::SETTINGS);
            EXPECT_TRUE(ring_around(settings));
            key(how == "space" ? SDLK_SPACE : SDLK_RETURN);
        }
        EXPECT_EQ(layer->page(), Page::settings);
        EXPECT_EQ(game->state, State::menu);
        EXPECT_NO_THROW(control("추가"));
        key(SDLK_ESCAPE);
        EXPECT_EQ(layer->page(), Page::game);
        EXPECT_EQ(game->state, State::menu);
        ASSERT_EQ(layer->controls().items().size(), 1u);
        EXPECT_EQ(layer->controls().items().front().rect, settings);
        EXPECT_FALSE(fs::exists(players::players_dir(session_dir())));
    }

    // A press beside the button still starts the game, whose rows go to the guest's file.
    send(click_event({SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2}));
    EXPECT_EQ(game->state, State::playing);
    key(SDLK_ESCAPE);
    ASSERT_EQ(game->state, State::menu);
    const std::size_t rows_before = fs::exists(guest_file()) ? read_session_rows(guest_file()).size() : 0;
    play_one_level();
    EXPECT_EQ(read_session_rows(guest_file()).size(), rows_before + 1);
    EXPECT_FALSE(fs::exists(players::players_dir(session_dir())));

    // The first player added from there: only now the folder, the name and the change button.
    send(touch_event(settings.center()));
    send(click_event(control("추가").rect.center()));
    ASSERT_EQ(layer->page(), Page::name_entry);
    send(text_event("김영희"));
    key(SDLK_RETURN);
    EXPECT_EQ(layer->page(), Page::settings);
    EXPECT_TRUE(fs::exists(players::players_dir(session_dir())));
    EXPECT_EQ(read_bytes(players::list_file(session_dir())), "id,name\r\n1,김영희\r\n");
    key(SDLK_ESCAPE);
    EXPECT_EQ(layer->page(), Page::game);
    std::vector<std::string> labels;
    for (const Control& item : layer->controls().items()) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{PlayerScreens::CHANGE_PLAYER, PlayerScreens::SETTINGS}));
    EXPECT_EQ(control(PlayerScreens::SETTINGS).rect, settings) << "the button stays where it was";
}

TEST_F(PlayerScreensTest, ChooserByKeysMouseAndTouch) {
    const std::string list = "id,name\r\n1,김영희\r\n2,박철수\r\n3,Lee\r\n";
    struct Case {
        std::string how;
        std::string target;
        int expected_id;  // 0: the guest
    };
    const std::vector<Case> cases{
        {"enter", "박철수", 2}, {"space", "Lee", 3},       {"enter", PlayerScreens::GUEST, 0},
        {"mouse", "김영희", 1}, {"mouse", "Lee", 3},       {"touch", "박철수", 2},
        {"touch", PlayerScreens::GUEST, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how + " " + c.target);
        TempDir case_dir;
        write_bytes(players::list_file(case_dir.path()), list);
        // 박철수 played last, 김영희 before; Lee never.
        write_bytes(players::player_session_file(case_dir.path(), 1, Game::SESSION_NAME), "x\r\n");
        write_bytes(players::player_session_file(case_dir.path(), 2, Game::SESSION_NAME), "x\r\n");
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(players::player_session_file(case_dir.path(), 1, Game::SESSION_NAME),
                            now - std::chrono::hours(3));
        game = std::make_unique<Game>(backend, scene_options(case_dir.path()));
        layer = attach_player_screens(*game);
        backend.damage_screen().invalidate();
        play_frame(*game);

        ASSERT_EQ(layer->page(), Page::chooser);
        std::vector<std::string> labels;
        for (const Control& item : layer->controls().items()) labels.push_back(item.label);
        EXPECT_EQ(labels, (std::vector<std::string>{"박철수", "김영희", "Lee", "새 사용자", "손님", "설정"}));
        EXPECT_EQ(focused(), "박철수");
        EXPECT_TRUE(ring_around(control("박철수").rect));

        if (c.how == "mouse") {
            send(click_event(control(c.target).rect.center()));
        } else if (c.how == "touch") {
            send(touch_event(control(c.target).rect.center()));
        } else {
            // Arrows until the focus is on the target, the ring drawn around it each time.
            for (int guard = 0; focused() != c.target; ++guard) {
                ASSERT_LT(guard, 8) << "the arrows never reach " << c.target;
                const media::Point to = control(c.target).rect.center(), from = control(focused()).rect.center();
                key(to.y > from.y ? SDLK_DOWN : to.y < from.y ? SDLK_UP : to.x > from.x ? SDLK_RIGHT : SDLK_LEFT);
                EXPECT_TRUE(ring_around(control(focused()).rect)) << focused();
            }
            key(c.how == "space" ? SDLK_SPACE : SDLK_RETURN);
        }
        EXPECT_EQ(layer->page(), Page::game);
        EXPECT_EQ(game->state, State::menu);
        ASSERT_EQ(layer->current().has_value(), c.expected_id != 0);
        if (c.expected_id) {
            EXPECT_EQ(layer->current()->id, c.expected_id);
        }
        const fs::path expected_dir =
            c.expected_id ? players::player_dir(case_dir.path(), c.expected_id) : fs::path(case_dir.path());
        EXPECT_EQ(game->session_logger->log_dir, fs::absolute(expected_dir));
        // The start screen's corner: the change and settings buttons, the start screen otherwise the same.
        EXPECT_NO_THROW(control(PlayerScreens::CHANGE_PLAYER));
        EXPECT_NO_THROW(control(PlayerScreens::SETTINGS));
        for (const Control& item : layer->controls().items()) EXPECT_LT(item.rect.bottom(), 90) << item.label;
        game.reset();
    }
}

TEST_F(PlayerScreensTest, ManyPlayersTurnPagesAndLongNamesFitTheirButtons) {
    std::string list = "id,name\r\n";
    std::set<std::string> names;
    for (int id = 1; id <= 40; ++id) {
        std::string name = "이용자 " + std::to_string(id);
        // One name as long as a name may be, without a space to break it at.
        if (id == 7) {
            name.clear();
            for (int i = 0; i < 20; ++i) name += "가";
        }
        names.insert(name);
        list += std::to_string(id) + "," + name + "\r\n";
    }
    start(list);
    ASSERT_EQ(layer->page(), Page::chooser);
    std::set<std::string> seen;
    for (int page = 0; page < 10 && seen.size() < names.size(); ++page) {
        for (const Control& c : layer->controls().items()) {
            const media::Font& font = c.font ? *c.font : *game->ui_renderer->font_small;
            EXPECT_LE(font.size(c.label).width, c.rect.width) << c.label;
            EXPECT_GE(c.rect.x, 0);
            EXPECT_LE(c.rect.right(), SCREEN_WIDTH);
            EXPECT_LE(c.rect.bottom(), SCREEN_HEIGHT);
            if (names.count(c.label)) seen.insert(c.label);
        }
        send(click_event(control("다음 쪽").rect.center()));
    }
    EXPECT_EQ(seen, names) << "every player is on one of the pages";
}

TEST_F(PlayerScreensTest, TheCornerTakesOnlyItsOwnPressesAndKeys) {
    start("id,name\r\n1,김영희\r\n");
    key(SDLK_RETURN);
    ASSERT_EQ(layer->current()->name, "김영희");
    // The corner's own keys: an arrow gives it the focus, Esc takes it away again.
    EXPECT_EQ(focused(), "(none)");
    key(SDLK_RIGHT);
    EXPECT_EQ(focused(), PlayerScreens::CHANGE_PLAYER);
    EXPECT_TRUE(ring_around(control(PlayerScreens::CHANGE_PLAYER).rect));
    key(SDLK_ESCAPE);
    EXPECT_EQ(focused(), "(none)");
    EXPECT_EQ(game->state, State::menu);
    // A press beside the corner starts the game, as on the start screen without players.
    send(click_event({SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2}));
    EXPECT_EQ(game->state, State::playing);
    key(SDLK_ESCAPE);
    ASSERT_EQ(game->state, State::menu);
    // The change button leads to the chooser, the settings button to the settings.
    send(touch_event(control(PlayerScreens::CHANGE_PLAYER).rect.center()));
    EXPECT_EQ(layer->page(), Page::chooser);
    key(SDLK_RETURN);
    send(click_event(control(PlayerScreens::SETTINGS).rect.center()));
    EXPECT_EQ(layer->page(), Page::settings);
    key(SDLK_ESCAPE);
    EXPECT_EQ(layer->page(), Page::game);
    EXPECT_EQ(game->state, State::menu);
}

TEST_F(PlayerScreensTest, NamesAddedRefusedRenamedAndRemoved) {
    start("id,name\r\n1,김영희\r\n");
    send(click_event(control(PlayerScreens::NEW_PLAYER).rect.center()));
    ASSERT_EQ(layer->page(), Page::name_entry);
    EXPECT_TRUE(SDL_IsTextInputActive());

    // A taken name, then a bad one: each shows its sentence and changes nothing.
    const std::string before = read_bytes(players::list_file(session_dir()));
    for (const auto& [typed, sentence] : std::vector<std::pair<std::string, std::string>>{
             {" 김영희", "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요."},
             {"a/b", "이름에 / 기호는 쓸 수 없습니다."},
             {"con", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."}}) {
        while (!layer->field().text().empty()) key(SDLK_BACKSPACE);
        send(text_event(typed));
        key(SDLK_RETURN);
        EXPECT_EQ(layer->page(), Page::name_entry);
        EXPECT_EQ(layer->problem(), sentence);
        EXPECT_EQ(read_bytes(players::list_file(session_dir())), before);
    }

    // The input method's composition shows in the field until it is committed; Space is
    // text here, not a press.
    while (!layer->field().text().empty()) key(SDLK_DELETE);
    send(text_event("박"));
    send(editing_event("철"));
    EXPECT_EQ(layer->field().text(), "박");
    EXPECT_EQ(layer->field().composition(), "철");
    send(text_event("철"));
    send(text_event(" "));
    key(SDLK_SPACE);
    send(text_event("수"));
    EXPECT_EQ(layer->field().text(), "박철 수");
    EXPECT_EQ(layer->field().composition(), "");
    key(SDLK_RETURN);
    // Added from the chooser: the new player plays now.
    EXPECT_EQ(layer->page(), Page::game);
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_TRUE(layer->current().has_value());
    EXPECT_EQ(layer->current()->name, "박철 수");
    EXPECT_EQ(read_bytes(players::list_file(session_dir())), "id,name\r\n1,김영희\r\n2,박철 수\r\n");

    // Renamed from the settings; the start screen's corner follows.
    send(click_event(control(PlayerScreens::SETTINGS).rect.center()));
    ASSERT_EQ(layer->page(), Page::settings);
    std::vector<media::Point> renames;
    for (const Control& c : layer->controls().items())
        if (c.label == PlayerScreens::RENAME) renames.push_back(c.rect.center());
    ASSERT_EQ(renames.size(), 2u);
    send(click_event(renames[1]));
    ASSERT_EQ(layer->page(), Page::name_entry);
    EXPECT_EQ(layer->field().text(), "박철 수");
    key(SDLK_BACKSPACE);
    send(text_event("호"));
    key(SDLK_RETURN);
    EXPECT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(layer->current()->name, "박철 호");

    // Removing asks first; "취소" keeps the player, "빼기" takes them off the list and
    // keeps their file byte for byte.
    write_bytes(file_of(1), "game,status\r\nkept rows\r\n");
    // The first player's "빼기", looked up afresh: every frame lays the page out again.
    const auto first_remove = [this] {
        for (const Control& c : layer->controls().items())
            if (c.label == PlayerScreens::REMOVE) return c.rect.center();
        throw std::runtime_error("no remove button");
    };
    send(click_event(first_remove()));
    ASSERT_EQ(layer->page(), Page::confirm_remove);
    EXPECT_EQ(focused(), PlayerScreens::CANCEL);
    key(SDLK_RETURN);
    EXPECT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(layer->store().list().size(), 2u);
    // Esc leaves the question, and only the question.
    send(click_event(first_remove()));
    ASSERT_EQ(layer->page(), Page::confirm_remove);
    key(SDLK_ESCAPE);
    EXPECT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(layer->store().list().size(), 2u);
    send(click_event(first_remove()));
    send(click_event(control(PlayerScreens::REMOVE).rect.center()));
    EXPECT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(read_bytes(players::list_file(session_dir())), "id,name\r\n2,박철 호\r\n");
    EXPECT_EQ(read_bytes(file_of(1)), "game,status\r\nkept rows\r\n");
}

TEST_F(PlayerScreensTest, TwoPlayersAndTheGuestEachPlayIntoTheirOwnFile) {
    start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    // 김영희, then Lee (chosen afresh from the corner), then the guest.
    send(click_event(control("김영희").rect.center()));
    play_one_level();
    EXPECT_EQ(layer->page(), Page::game);
    EXPECT_EQ(layer->current()->name, "김영희");

    send(click_event(control(PlayerScreens::CHANGE_PLAYER).rect.center()));
    ASSERT_EQ(layer->page(), Page::chooser);
    // 김영희 has played now: she comes first.
    EXPECT_EQ(focused(), "김영희");
    send(touch_event(control("Lee").rect.center()));
    play_one_level();
    play_one_level();

    send(click_event(control(PlayerScreens::CHANGE_PLAYER).rect.center()));
    send(click_event(control(PlayerScreens::GUEST).rect.center()));
    play_one_level();

    const CsvRows kim = read_session_rows(file_of(1));
    const CsvRows lee = read_session_rows(file_of(2));
    const CsvRows guest = read_session_rows(guest_file());
    ASSERT_EQ(kim.size(), 1u);
    ASSERT_EQ(lee.size(), 2u);
    ASSERT_EQ(guest.size(), 1u);
    for (const CsvRows* rows : {&kim, &lee, &guest})
        for (const auto& row : *rows) {
            EXPECT_EQ(row[0], Game::SESSION_NAME);
            EXPECT_EQ(row[1], "stopped");
            // One level of five questions, and Esc in the first question of the next.
            EXPECT_EQ(std::stoi(row[7]) + std::stoi(row[8]), TRIALS_PER_LEVEL);
        }
    // Each file in the same format, header first.
    for (const fs::path& file : {file_of(1), file_of(2), guest_file()})
        EXPECT_EQ(read_csv_rows(file).front(), read_csv_rows(guest_file()).front());
}

}  // namespace
}  // namespace kelmiro
